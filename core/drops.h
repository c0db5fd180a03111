// Spawning and falling of drops, the hit test and scoring.
#pragma once

#include "core/game_host.h"
#include "core/game_state.h"

namespace quarvel {

// Fills the first free slot with a new drop at the top. Draws one random value
// even when every slot is taken.
void SpawnDrop(GameState& state, GameHost& host);

// Moves every active drop down by its speed, runs the hit sequence for each drop
// that touches the player and retires (and scores) each drop past the leave line.
void FallStep(GameState& state, GameHost& host);

} // namespace quarvel
