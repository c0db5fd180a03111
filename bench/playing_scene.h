// A field as play has it, for the benchmarks of a playing frame: eight drops in
// flight at their speeds (at a drop every 200 ms falling about a second, some five to
// ten are), and the player walking left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_state.h"

namespace quarvel {

inline GameState PlayingScene() {
    GameState state;
    state.running = 1;
    state.leftHeld = 1;
    for (std::size_t slot = 0; slot < 8; ++slot) {
        const auto i = static_cast<std::int32_t>(slot);
        state.drops[slot] = {1 + (i * 37) % SpawnRange, i * 40, 1 + i % SpeedRange, 1};
    }
    return state;
}

// One fall tick's moves and a walking step, as the benchmarks play them: a drop that
// leaves starts again at the top, the player at the right edge.
inline void NextPlayingTick(GameState& state) {
    for (Drop& drop : state.drops) {
        drop.y = drop.y >= LeaveLine ? 0 : drop.y + drop.speed;
    }
    state.playerX = state.playerX <= 0 ? PlayerMaxX : state.playerX - PlayerStep;
}

} // namespace quarvel
