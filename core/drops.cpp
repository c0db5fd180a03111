// Drops appear at the top, fall at their own speed, score when they leave the
// bottom and end the game when one touches the player.
#include "core/drops.h"

namespace quarvel {
namespace {

// The spans [playerX, playerX + PlayerWidth) and [x, x + DropWidth) overlap, tested
// as the player's two edge probes against the drop; every comparison is strict.
bool Touches(const Drop& drop, std::int32_t playerX) {
    const std::int32_t right = playerX + PlayerWidth;
    const bool rightInside = drop.x < right && right < drop.x + DropWidth;
    const bool leftInside = drop.x < playerX && playerX < drop.x + DropWidth;
    return (rightInside || leftInside) && drop.y > HitLine;
}

void RunHitSequence(GameState& state, GameHost& host) {
    state.dead = 1;
    host.StopTimer(ClockTimer);
    host.StopTimer(FallTimer);
    host.StopTimer(SpawnTimer);
    state.running = 0;
    state.rightHeld = 0;
    state.leftHeld = 0;
    host.SaveBest(state.best);
    host.ShowDeathNotice();
}

void Retire(Drop& drop, GameState& state, GameHost& host) {
    drop = Drop{};
    if (!state.running) {
        return;
    }
    ++state.score;
    if (state.score > state.best) {
        ++state.best;
    }
    host.RefreshStatus();
}

} // namespace

void SpawnDrop(GameState& state, GameHost& host) {
    const int first = host.Random();
    for (Drop& drop : state.drops) {
        if (drop.active) {
            continue;
        }
        drop.active = 1;
        drop.x = first % SpawnRange + 1;
        drop.y = 0;
        drop.speed = host.Random() % SpeedRange + 1;
        return;
    }
}

void FallStep(GameState& state, GameHost& host) {
    // The pass goes on after a hit: the notice returns into it, and later slots are
    // still moved, tested and retired.
    for (Drop& drop : state.drops) {
        if (!drop.active) {
            continue;
        }
        drop.y += drop.speed;
        if (Touches(drop, state.playerX)) {
            RunHitSequence(state, host);
        }
        if (drop.y > LeaveLine) {
            Retire(drop, state, host);
        }
    }
}

} // namespace quarvel
