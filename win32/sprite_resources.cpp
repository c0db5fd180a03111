/*
 * Fills the sprite set by looking up consecutively numbered bitmap resources and decoding each
 * from the module's memory. A resource that cannot be found or loaded leaves an empty image in its
 * slot, and the loop goes on with the next.
 */
#include "win32/sprite_resources.h"

#include <cstdint>

#include "field/bitmap.h"

namespace quarvel {
namespace {

// A bitmap resource is a bitmap file without its 14-byte file header.
Image LoadBitmapResource(HINSTANCE instance, int id) {
    // Names the language outright, where FindResourceW would let the user's language settings take
    // part in the choice.
    const HRSRC found = ::FindResourceExW(instance, RT_BITMAP, MAKEINTRESOURCEW(id),
                                          MAKELANGID(LANG_KOREAN, SUBLANG_DEFAULT));
    if (found == nullptr) {
        return {};
    }
    const HGLOBAL loaded = ::LoadResource(instance, found);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return {};
    }
    // The resource's size goes along as the length of the data. Resource memory belongs to the
    // module, so nothing is freed here.
    return DecodeDib(static_cast<const std::uint8_t*>(bytes), ::SizeofResource(instance, found));
}

} // namespace

void LoadSprites(HINSTANCE instance, SpriteSet& sprites) {
    for (int slot = 0; slot < SpriteCount; ++slot) {
        sprites[static_cast<std::size_t>(slot)] =
            LoadBitmapResource(instance, FirstSpriteId + slot);
    }
}

} // namespace quarvel
