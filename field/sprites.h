// The eleven pictures of the game and the two ways of putting one on a surface:
// opaque, and keyed, where pure red leaves the surface as it was.
#pragma once

#include <array>

#include <QImage>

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

inline constexpr QRgb KeyColour = 0xffff0000; // pure red

// Slot i holds resource 101 + i; a picture that failed to load is a null image.
using SpriteSet = std::array<QImage, SpriteCount>;

void LoadSprites(SpriteSet& sprites);
void ReleaseSprites(SpriteSet& sprites);

// Both take a 32-bit RGB target; parts of the sprite outside the target are clipped.
void DrawOpaque(QImage& target, int x, int y, const QImage& sprite);
void DrawKeyed(QImage& target, int x, int y, const QImage& sprite);

} // namespace quarvel
