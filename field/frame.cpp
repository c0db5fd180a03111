// Frame composition: fill, drops in slot order, then the player over them. The
// buffer is redrawn only when what it shows changed, and only the rectangles of
// pictures that moved, appeared or vanished are reported for repainting.
#include "field/frame.h"

namespace quarvel {
namespace {

int PlayerSpriteOf(const GameState& state) {
    if (state.leftHeld) {
        return WalkLeftSprite + state.frame;
    }
    if (state.rightHeld) {
        return WalkRightSprite + state.frame;
    }
    if (state.dead) {
        return HitSprite;
    }
    return StandingSprite + state.frame;
}

// Only the drop and the hit picture have a transparent key.
bool IsKeyed(int sprite) {
    return sprite == DropSprite || sprite == HitSprite;
}

Rect RectOf(const PlacedSprite& placed, const SpriteSet& sprites) {
    if (placed.sprite < 0) {
        return {};
    }
    const Image& sprite = sprites[static_cast<std::size_t>(placed.sprite)];
    return {placed.x, placed.y, sprite.Width(), sprite.Height()};
}

void Draw(Image& target, const PlacedSprite& placed, const SpriteSet& sprites) {
    if (placed.sprite < 0) {
        return;
    }
    const Image& sprite = sprites[static_cast<std::size_t>(placed.sprite)];
    if (IsKeyed(placed.sprite)) {
        DrawKeyed(target, placed.x, placed.y, sprite);
    } else {
        DrawOpaque(target, placed.x, placed.y, sprite);
    }
}

} // namespace

Scene SceneOf(const GameState& state) {
    Scene scene{};
    for (std::size_t slot = 0; slot < DropSlots; ++slot) {
        const Drop& drop = state.drops[slot];
        if (drop.active) {
            scene[slot] = {DropSprite, drop.x, drop.y};
        }
    }
    scene[DropSlots] = {PlayerSpriteOf(state), state.playerX, PlayerY};
    return scene;
}

Rect ComposeFrame(BackBuffer& buffer, Size clientSize, Pixel windowColour, const GameState& state,
                  const SpriteSet& sprites) {
    const bool first = !buffer.composed;
    if (buffer.image.IsNull()) {
        if (clientSize.Empty()) {
            return {};
        }
        buffer.image = Image(clientSize.width, clientSize.height);
    }
    const Scene scene = SceneOf(state);
    Rect changed;
    if (first || windowColour != buffer.background) {
        changed = buffer.image.Bounds();
    } else {
        for (std::size_t i = 0; i < scene.size(); ++i) {
            if (scene[i] != buffer.shown[i]) {
                changed = changed.United(RectOf(buffer.shown[i], sprites))
                              .United(RectOf(scene[i], sprites));
            }
        }
        changed = changed.Intersected(buffer.image.Bounds());
        if (changed.Empty()) {
            return {};
        }
    }

    buffer.image.Fill(windowColour);
    for (const PlacedSprite& placed : scene) {
        Draw(buffer.image, placed, sprites);
    }
    buffer.shown = scene;
    buffer.background = windowColour;
    buffer.composed = true;
    return changed;
}

} // namespace quarvel
