// Sprites are kept as 32-bit images, the back buffer's format, so that drawing is a
// row copy (opaque) or a per-pixel test against the key colour (keyed).
#include "field/sprites.h"

#include <algorithm>
#include <cstring>

#include "field/bitmap.h"
#include "field/sprite_files.h"

namespace quarvel {
namespace {

// The part of the sprite that lands inside the target.
struct Clip {
    int sourceX = 0;
    int sourceY = 0;
    int targetX = 0;
    int targetY = 0;
    int width = 0;
    int height = 0;
};

bool ClipTo(const Image& target, int x, int y, const Image& sprite, Clip& clip) {
    if (sprite.IsNull() || target.IsNull()) {
        return false;
    }
    clip.sourceX = std::max(0, -x);
    clip.sourceY = std::max(0, -y);
    clip.targetX = x + clip.sourceX;
    clip.targetY = y + clip.sourceY;
    clip.width = std::min(sprite.Width() - clip.sourceX, target.Width() - clip.targetX);
    clip.height = std::min(sprite.Height() - clip.sourceY, target.Height() - clip.targetY);
    return clip.width > 0 && clip.height > 0;
}

// Puts each row of the sprite's visible part onto the target with `copyRow`.
template <class CopyRow>
void Blit(Image& target, int x, int y, const Image& sprite, CopyRow copyRow) {
    Clip clip;
    if (!ClipTo(target, x, y, sprite, clip)) {
        return;
    }
    for (int row = 0; row < clip.height; ++row) {
        copyRow(target.Row(clip.targetY + row) + clip.targetX,
                sprite.Row(clip.sourceY + row) + clip.sourceX, clip.width);
    }
}

} // namespace

void LoadSprites(SpriteSet& sprites) {
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        sprites[i] = DecodeBitmap(SpriteFiles[i].bytes, SpriteFiles[i].size);
    }
}

void ReleaseSprites(SpriteSet& sprites) {
    for (Image& sprite : sprites) {
        sprite = Image();
    }
}

void DrawOpaque(Image& target, int x, int y, const Image& sprite) {
    Blit(target, x, y, sprite, [](Pixel* to, const Pixel* from, int width) {
        std::memcpy(to, from, sizeof(Pixel) * std::size_t(width));
    });
}

void DrawKeyed(Image& target, int x, int y, const Image& sprite) {
    Blit(target, x, y, sprite, [](Pixel* to, const Pixel* from, int width) {
        // A select rather than a branch, so that the row is done in vector blends.
        for (int col = 0; col < width; ++col) {
            to[col] = from[col] == KeyColour ? to[col] : from[col];
        }
    });
}

} // namespace quarvel
