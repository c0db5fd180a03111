// Frame composition: fill, drops in slot order, then the player over them. Only the
// rectangles of pictures that moved, appeared or vanished are redrawn, and they and
// their union are reported for repainting.
#include "field/frame.h"

#include <cstring>

#include "core/controller.h"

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

// Where each picture of the scene lies; empty where nothing is drawn.
using SceneRects = std::array<Rect, DropSlots + 1>;

SceneRects RectsOf(const Scene& scene, const SpriteSet& sprites) {
    SceneRects rects;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        rects[i] = RectOf(scene[i], sprites);
    }
    return rects;
}

// The field within `area` alone, drawn as a whole composition would draw it there:
// the fill, then every picture in order, clipped to the area.
void Redraw(Image& target, const Rect& area, Pixel background, const Scene& scene,
            const SceneRects& rects, const SpriteSet& sprites) {
    if (area.Empty()) {
        return;
    }
    Image part = Image::Wrap(target.Row(area.y) + area.x, area.width, area.height, target.Stride());
    part.Fill(background);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        if (!rects[i].Intersected(area).Empty()) {
            Draw(part, {scene[i].sprite, scene[i].x - area.x, scene[i].y - area.y}, sprites);
        }
    }
}

RedrawnPlaces OnePlace(const Rect& place) {
    RedrawnPlaces redrawn;
    redrawn.rects[0] = place;
    redrawn.count = 1;
    return redrawn;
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
    buffer.redrawn.count = 0;
    if (buffer.image.IsNull()) {
        if (clientSize.Empty()) {
            return {};
        }
        buffer.image = Image(clientSize.width, clientSize.height);
    }
    const Rect bounds = buffer.image.Bounds();
    const Scene scene = SceneOf(state);
    if (!buffer.composed || windowColour != buffer.background) {
        Redraw(buffer.image, bounds, windowColour, scene, RectsOf(scene, sprites), sprites);
        buffer.shown = scene;
        buffer.background = windowColour;
        buffer.composed = true;
        buffer.redrawn = OnePlace(bounds);
        return bounds;
    }

    // The most common composition: nothing moved. Compared as bytes, in a few wide
    // steps, which places without padding allow.
    static_assert(sizeof(PlacedSprite) == 3 * sizeof(int) &&
                  sizeof(Scene) == sizeof(PlacedSprite) * (DropSlots + 1));
    if (std::memcmp(scene.data(), buffer.shown.data(), sizeof(Scene)) == 0) {
        return {};
    }

    // Each picture that changed is redrawn where it was and where it is now, with
    // everything that overlaps those places; pixels elsewhere are already right.
    RedrawnPlaces& places = buffer.redrawn;
    std::size_t placeCount = 0;
    long long placesArea = 0;
    Rect changed;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        if (scene[i] != buffer.shown[i]) {
            const Rect place = RectOf(buffer.shown[i], sprites)
                                   .United(RectOf(scene[i], sprites))
                                   .Intersected(bounds);
            if (!place.Empty()) {
                if (placeCount < RedrawnPlaces::Most) {
                    places.rects[placeCount] = place;
                }
                ++placeCount;
                placesArea += static_cast<long long>(place.width) * place.height;
                changed = changed.United(place);
            }
        }
    }
    if (placeCount == 0) {
        return {};
    }
    const SceneRects rects = RectsOf(scene, sprites);
    if (placeCount > RedrawnPlaces::Most ||
        placesArea >= static_cast<long long>(changed.width) * changed.height) {
        Redraw(buffer.image, changed, windowColour, scene, rects, sprites);
        places = OnePlace(changed);
    } else {
        for (std::size_t i = 0; i < placeCount; ++i) {
            Redraw(buffer.image, places.rects[i], windowColour, scene, rects, sprites);
        }
        places.count = placeCount;
    }
    buffer.shown = scene;
    return changed;
}

bool TickChangesNothing(const BackBuffer& buffer, Pixel windowColour, const GameState& state,
                        int id) {
    switch (TickEffectOf(state, id)) {
    case TickEffect::Nothing:
        return true;
    case TickEffect::ComposeOnly:
        return buffer.composed && buffer.background == windowColour &&
               buffer.shown == SceneOf(state);
    case TickEffect::Some:
        break;
    }
    return false;
}

} // namespace quarvel
