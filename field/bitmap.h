// Decodes the sprites' format: uncompressed 4-bit bitmaps with a colour palette,
// either as a whole .bmp file or as a Windows bitmap resource, which is the same
// without the 14-byte file header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "field/pixels.h"

namespace quarvel {

// Opaque 32-bit pixels of the bitmap, or a null image for anything that is not a
// whole 4-bit uncompressed bitmap.
Image DecodeBitmap(const std::uint8_t* bytes, std::size_t size);
Image DecodeDib(const std::uint8_t* bytes, std::size_t size);

} // namespace quarvel
