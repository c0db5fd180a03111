// Frame composition: fill, drops in slot order, then the player over them. The
// buffer is redrawn only when what it shows changed, and only the rectangles of
// pictures that moved, appeared or vanished are reported for repainting.
#include "field/frame.h"

#include <QPainter>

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

QRect RectOf(const PlacedSprite& placed, const SpriteSet& sprites) {
    if (placed.sprite < 0) {
        return {};
    }
    return {QPoint(placed.x, placed.y), sprites[static_cast<std::size_t>(placed.sprite)].size()};
}

void Draw(QImage& target, const PlacedSprite& placed, const SpriteSet& sprites) {
    if (placed.sprite < 0) {
        return;
    }
    const QImage& sprite = sprites[static_cast<std::size_t>(placed.sprite)];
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

QRect ComposeFrame(BackBuffer& buffer, QSize clientSize, QRgb windowColour, const GameState& state,
                   const SpriteSet& sprites) {
    const bool first = buffer.image.isNull();
    if (first) {
        if (clientSize.isEmpty()) {
            return {};
        }
        buffer.image = QImage(clientSize, QImage::Format_RGB32);
    }
    const Scene scene = SceneOf(state);
    const bool repaintAll = first || windowColour != buffer.background;
    QRect changed;
    if (repaintAll) {
        changed = buffer.image.rect();
    } else {
        for (std::size_t i = 0; i < scene.size(); ++i) {
            if (scene[i] != buffer.shown[i]) {
                changed |= RectOf(buffer.shown[i], sprites) | RectOf(scene[i], sprites);
            }
        }
        changed &= buffer.image.rect();
        if (changed.isEmpty()) {
            return {};
        }
    }

    buffer.image.fill(windowColour);
    for (const PlacedSprite& placed : scene) {
        Draw(buffer.image, placed, sprites);
    }
    buffer.shown = scene;
    buffer.background = windowColour;
    return changed;
}

void PaintFrame(QPainter& painter, const BackBuffer& buffer, const QRect& exposed) {
    if (buffer.image.isNull()) {
        return;
    }
    const QRect area = exposed & buffer.image.rect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area, buffer.image, area);
}

} // namespace quarvel
