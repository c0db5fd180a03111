// Frame composition: fill, drops in slot order, then the player over them. Only the
// rectangles of pictures that moved, appeared or vanished are redrawn, and their
// union is reported for repainting.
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

// The field within `area` alone, drawn as a whole composition would draw it there:
// the fill, then every picture in order, clipped to the area.
void Redraw(Image& target, const Rect& area, Pixel background, const Scene& scene,
            const SpriteSet& sprites) {
    if (area.Empty()) {
        return;
    }
    Image part = Image::Wrap(target.Row(area.y) + area.x, area.width, area.height, target.Stride());
    part.Fill(background);
    for (const PlacedSprite& placed : scene) {
        if (!RectOf(placed, sprites).Intersected(area).Empty()) {
            Draw(part, {placed.sprite, placed.x - area.x, placed.y - area.y}, sprites);
        }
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
    if (buffer.image.IsNull()) {
        if (clientSize.Empty()) {
            return {};
        }
        buffer.image = Image(clientSize.width, clientSize.height);
    }
    const Rect bounds = buffer.image.Bounds();
    const Scene scene = SceneOf(state);
    if (!buffer.composed || windowColour != buffer.background) {
        Redraw(buffer.image, bounds, windowColour, scene, sprites);
        buffer.shown = scene;
        buffer.background = windowColour;
        buffer.composed = true;
        return bounds;
    }

    // Each picture that changed is redrawn where it was and where it is now, with
    // everything that overlaps those places; pixels elsewhere are already right.
    Rect changed;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        if (scene[i] != buffer.shown[i]) {
            const Rect area = RectOf(buffer.shown[i], sprites)
                                  .United(RectOf(scene[i], sprites))
                                  .Intersected(bounds);
            Redraw(buffer.image, area, windowColour, scene, sprites);
            changed = changed.United(area);
        }
    }
    buffer.shown = scene;
    return changed;
}

} // namespace quarvel
