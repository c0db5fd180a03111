// The eleven pictures of the game and the two ways of putting one on an image:
// opaque, and keyed, where pure red leaves the image as it was.
#pragma once

#include <array>

#include "field/pixels.h"

namespace quarvel {

inline constexpr int SpriteCount = 11;
inline constexpr int FirstSpriteId = 101;

// Slots of the set; the three player rows are indexed further by `frame`.
enum SpriteSlot : int {
    StandingSprite = 0,
    DropSprite = 3,
    WalkLeftSprite = 4,
    WalkRightSprite = 7,
    HitSprite = 10,
};

inline constexpr Pixel KeyColour = 0xffff0000; // pure red

// Slot i holds picture 101 + i; a picture that failed to load is a null image.
using SpriteSet = std::array<Image, SpriteCount>;

// From the bitmaps compiled into the program.
void LoadSprites(SpriteSet& sprites);
void ReleaseSprites(SpriteSet& sprites);

// Parts of the sprite outside the target are clipped; a null sprite draws nothing.
void DrawOpaque(Image& target, int x, int y, const Image& sprite);
void DrawKeyed(Image& target, int x, int y, const Image& sprite);

} // namespace quarvel
