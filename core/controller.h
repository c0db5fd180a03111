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

// As OnTick, for a front end whose notice cannot block: a hit stops the fall pass
// right after the hit sequence, and the slot it returns goes to ResumeFallStep
// (drops.h) once the notice is dismissed.
std::optional<std::size_t> OnTickUntilNotice(GameState& state, GameHost& host, int id);

} // namespace quarvel
