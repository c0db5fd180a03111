// Turns key presses and timer ticks into changes of the game state.
#pragma once

#include <cstddef>
#include <optional>

#include "core/game_host.h"
#include "core/game_state.h"

namespace quarvel {

// Starts the timers that run for the life of the window: frame, left, right, render.
void StartPermanentTimers(GameHost& host);

// Key down, auto-repeats included; `key` is a virtual-key code.
void OnKeyDown(GameState& state, GameHost& host, int key);
void OnKeyUp(GameState& state, GameHost& host, int key);

// One tick of timer `id`; unknown ids do nothing.
void OnTick(GameState& state, GameHost& host, int id);

// What `OnTick(state, host, id)` would do, told without running it, so that a front
// end may pass over a tick that would leave everything as it is.
enum class TickEffect {
    Nothing,     // no change of state and no call on the host
    ComposeOnly, // no change of state; one call on the host, ComposeFrame
    Some,        // anything else, or not known without running it
};
// Nothing: a movement tick without its arrow held or at its edge, a fall tick with no
// drop in the air, or an unknown id; ComposeOnly: the render tick.
TickEffect TickEffectOf(const GameState& state, int id);

// As OnTick, for a front end whose notice cannot block: a hit stops the fall pass
// right after the hit sequence, and the slot it returns goes to ResumeFallStep
// (drops.h) once the notice is dismissed.
std::optional<std::size_t> OnTickUntilNotice(GameState& state, GameHost& host, int id);

} // namespace quarvel
