// The game's set-up when its window is made, in the one order every front end follows:
// the music, the best score, the pause overlay, the random source's seed, the sprites,
// the status bar, and last the permanent timers. Each front end brings its own steps.
#pragma once

#include <cstdint>
#include <functional>

#include "core/game_host.h"
#include "core/game_state.h"
#include "core/random.h"

namespace quarvel {

// The front end's own steps; one it has no use for is left empty and passed over.
struct SetUpSteps {
    std::function<void()> startMusic;
    std::function<std::int32_t()> loadBest;
    std::function<void()> createPauseOverlay;
    std::function<std::uint32_t()> seed;
    std::function<void()> loadSprites;
    std::function<void()> createStatusBar;
};

// Runs the steps in order, once the window is remembered: `best` takes what loadBest
// answers, `random` is seeded with what seed answers, and the permanent timers start on
// `host` after everything else.
void SetUpGame(GameState& state, RandomSource& random, GameHost& host, const SetUpSteps& steps);

} // namespace quarvel
