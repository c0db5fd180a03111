// The field drawn off-screen from the game state; each front end then copies the
// changed part of the buffer to its window.
#pragma once

#include <array>
#include <cstddef>

#include "core/game_state.h"
#include "field/pixels.h"
#include "field/sprites.h"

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

// The rectangles one composition redrew, apart from each other where that was worth
// it: together they hold every pixel it changed. A front end that can repaint several
// rectangles repaints these rather than the one rectangle around them. Beyond `Most`
// changed places, or once they cover as much as the rectangle around them all, that
// one rectangle is redrawn instead: a pass over the scene per place costs more than the
// pixels it saves.
struct RedrawnPlaces {
    static constexpr std::size_t Most = 12;
    std::array<Rect, Most> rects{};
    std::size_t count = 0;
};

// Made by the first composition with a non-empty client size and kept at that size.
// A front end that wants the pixels in memory of its own sets `image` to a view of
// that size before the first composition.
struct BackBuffer {
    Image image;
    Scene shown{};
    Pixel background = 0;
    bool composed = false;
    // Those of the latest composition; none when it changed nothing.
    RedrawnPlaces redrawn;
};

// The pictures the state calls for, in the order they are drawn.
Scene SceneOf(const GameState& state);

// Brings the buffer to the field the state calls for, pixel for pixel as a whole
// redraw would, redrawing only where pictures moved, appeared or vanished (all of it
// the first time and when the colour changes), and returns the rectangle whose pixels
// may have changed: empty when nothing did, the whole buffer the first time. The
// rectangles it redrew are left in `buffer.redrawn`. Nothing is drawn while the client
// area is empty and no buffer exists.
Rect ComposeFrame(BackBuffer& buffer, Size clientSize, Pixel windowColour, const GameState& state,
                  const SpriteSet& sprites);

// Whether a tick of timer `id` would change nothing at all for a window whose field is
// `buffer` on `windowColour`: a tick that only composes changes nothing while the
// buffer shows the very scene the state calls for.
bool TickChangesNothing(const BackBuffer& buffer, Pixel windowColour, const GameState& state,
                        int id);

} // namespace quarvel
