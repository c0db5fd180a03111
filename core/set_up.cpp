/*
 * Runs a front end's set-up steps in a fixed order, skipping empty ones, and starts the permanent
 * timers last, so that their ticks find the best score, seed and sprites in place.
 */
#include "core/set_up.h"

#include "core/controller.h"

namespace quarvel {

void SetUpGame(GameState& state, RandomSource& random, GameHost& host, const SetUpSteps& steps) {
    if (steps.startMusic) {
        steps.startMusic();
    }
    if (steps.loadBest) {
        state.best = steps.loadBest();
    }
    if (steps.createPauseOverlay) {
        steps.createPauseOverlay();
    }
    if (steps.seed) {
        random.Seed(steps.seed());
    }
    if (steps.loadSprites) {
        steps.loadSprites();
    }
    if (steps.createStatusBar) {
        steps.createStatusBar();
    }
    StartPermanentTimers(host);
}

} // namespace quarvel
