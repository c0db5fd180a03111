// Turns key presses and timer ticks into changes of the game state.
#pragma once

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

} // namespace quarvel
