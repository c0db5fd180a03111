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
    // A higher best that another copy of the game saved is this game's from now on,
    // shown at the next refresh of the status bar.
    state.best = host.SaveBest(state.best);
    host.ShowDeathNotice();
}

void RetireIfGone(Drop& drop, GameState& state, GameHost& host) {
    if (drop.y <= LeaveLine) {
        return;
    }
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

enum class AtHit { GoOn, Stop };

// The pass over the slots from `first` on. After a hit sequence the slot's drop is
// still retired if it has gone, and later slots are still moved, tested and retired.
std::optional<std::size_t> Fall(GameState& state, GameHost& host, std::size_t first, AtHit atHit) {
    for (std::size_t slot = first; slot < DropSlots; ++slot) {
        Drop& drop = state.drops[slot];
        if (!drop.active) {
            continue;
        }
        drop.y += drop.speed;
        if (Touches(drop, state.playerX)) {
            RunHitSequence(state, host);
            if (atHit == AtHit::Stop) {
                return slot;
            }
        }
        RetireIfGone(drop, state, host);
    }
    return std::nullopt;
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
    Fall(state, host, 0, AtHit::GoOn);
}

std::optional<std::size_t> FallStepUntilNotice(GameState& state, GameHost& host) {
    return Fall(state, host, 0, AtHit::Stop);
}

std::optional<std::size_t> ResumeFallStep(GameState& state, GameHost& host, std::size_t slot) {
    if (slot >= DropSlots) {
        return std::nullopt;
    }
    RetireIfGone(state.drops[slot], state, host);
    return Fall(state, host, slot + 1, AtHit::Stop);
}

} // namespace quarvel
