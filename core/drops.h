// Spawning and falling of drops, the hit test and scoring.
#pragma once

#include <cstddef>
#include <optional>

#include "core/game_host.h"
#include "core/game_state.h"

namespace quarvel {

// Fills the first free slot with a new drop at the top. Draws one random value
// even when every slot is taken.
void SpawnDrop(GameState& state, GameHost& host);

// Moves every active drop down by its speed, runs the hit sequence for each drop
// that touches the player and retires (and scores) each drop past the leave line.
// The notice of a hit is modal: the pass goes on once ShowDeathNotice returns.
void FallStep(GameState& state, GameHost& host);

// The same pass for a notice that cannot block (the browser's): it stops right
// after a hit sequence and returns the slot of that hit, or nothing when it ran to
// the end. Once the notice is dismissed, ResumeFallStep with that slot finishes the
// pass exactly as FallStep would have, and may stop again at a later hit.
std::optional<std::size_t> FallStepUntilNotice(GameState& state, GameHost& host);
std::optional<std::size_t> ResumeFallStep(GameState& state, GameHost& host, std::size_t slot);

} // namespace quarvel
