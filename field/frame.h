// The field drawn off-screen from the game state, then copied to the window.
#pragma once

#include <array>

#include <QImage>
#include <QRect>
#include <QSize>

#include "core/game_state.h"

#include "field/sprites.h"

class QPainter;

namespace quarvel {

// One picture put into the buffer: which sprite, and where.
struct PlacedSprite {
    int sprite = -1; // -1: nothing drawn in this place
    int x = 0;
    int y = 0;

    friend bool operator==(const PlacedSprite& a, const PlacedSprite& b) {
        return a.sprite == b.sprite && a.x == b.x && a.y == b.y;
    }
    friend bool operator!=(const PlacedSprite& a, const PlacedSprite& b) { return !(a == b); }
};

// What the field shows, in drawing order: the drops by slot, then the player.
using Scene = std::array<PlacedSprite, DropSlots + 1>;

// Made by the first composition with a non-empty client size and kept at that size.
struct BackBuffer {
    QImage image;
    Scene shown{};
    QRgb background = 0;
};

// The pictures the state calls for, in the order they are drawn.
Scene SceneOf(const GameState& state);

// Draws the whole field into the buffer and returns the rectangle whose pixels may
// have changed since the last composition: empty when nothing did, the whole buffer
// the first time. Nothing is drawn while the client area is empty and no buffer exists.
QRect ComposeFrame(BackBuffer& buffer, QSize clientSize, QRgb windowColour, const GameState& state,
                   const SpriteSet& sprites);

// Copies the `exposed` part of the buffer to the painter, whole pixels only.
void PaintFrame(QPainter& painter, const BackBuffer& buffer, const QRect& exposed);

} // namespace quarvel
