// Space starts, pauses and resumes; the arrows set their held flags; every timer
// tick runs its job. The order of steps is the order the game relies on.
#include "core/controller.h"

#include <algorithm>

#include "core/drops.h"

namespace quarvel {
namespace {

// Shared by a new game and a resume. StartTimer counts a full period afresh, so after a pause the
// next drop comes 200 ms later and a part-elapsed second is not kept.
void StartPlayTimers(GameHost& host) {
    host.StartTimer(FallTimer, TimerPeriodMs[FallTimer]);
    host.StartTimer(SpawnTimer, TimerPeriodMs[SpawnTimer]);
    host.StartTimer(ClockTimer, TimerPeriodMs[ClockTimer]);
}

void StartNewGame(GameState& state, GameHost& host) {
    // Only `active` is cleared: the old positions and speeds stay in the slots.
    for (Drop& drop : state.drops) {
        drop.active = 0;
    }
    // Lets OnKeyDown accept the arrows again after a death.
    state.dead = 0;
    state.score = 0;
    state.seconds = 0;
    host.RefreshStatus();
    state.playerX = PlayerStartX;
    StartPlayTimers(host);
    state.running = 1;
}

void Resume(GameState& state, GameHost& host) {
    state.paused = 0;
    StartPlayTimers(host);
    // Without this a later blink tick would bring the overlay back.
    host.StopTimer(BlinkTimer);
    host.HidePauseOverlay();
}

// The overlay is not shown here: blinkShow = 1 makes the first blink tick show it, 1000 ms later,
// and the next one hide it. The movement and drawing timers run on, so a held arrow still moves
// the player.
void Pause(GameState& state, GameHost& host) {
    state.paused = 1;
    state.blinkShow = 1;
    host.StartTimer(BlinkTimer, TimerPeriodMs[BlinkTimer]);
    host.StopTimer(FallTimer);
    host.StopTimer(SpawnTimer);
    host.StopTimer(ClockTimer);
}

// blinkShow says what this tick does, not what is on the screen; flipping it afterwards sets up
// the next tick.
void Blink(GameState& state, GameHost& host) {
    if (state.blinkShow) {
        host.ShowPauseOverlay();
    } else {
        host.HidePauseOverlay();
    }
    state.blinkShow = !state.blinkShow;
}

} // namespace

void StartPermanentTimers(GameHost& host) {
    for (const TimerId id : {FrameTimer, LeftTimer, RightTimer, RenderTimer}) {
        host.StartTimer(id, TimerPeriodMs[id]);
    }
}

void OnKeyDown(GameState& state, GameHost& host, int key) {
    switch (key) {
    case KeySpace:
        if (!state.running) {
            StartNewGame(state, host);
        } else if (state.paused) {
            Resume(state, host);
        } else {
            Pause(state, host);
        }
        break;
    case KeyLeft:
        // The hit sequence clears both held flags; refusing arrows while dead keeps them clear
        // until StartNewGame.
        if (!state.dead) {
            state.leftHeld = 1;
        }
        break;
    case KeyRight:
        if (!state.dead) {
            state.rightHeld = 1;
        }
        break;
    default:
        break;
    }
}

void OnKeyUp(GameState& state, GameHost& /*host*/, int key) {
    if (key == KeyLeft) {
        state.leftHeld = 0;
    } else if (key == KeyRight) {
        state.rightHeld = 0;
    }
}

void OnTick(GameState& state, GameHost& host, int id) {
    switch (id) {
    case FrameTimer:
        // Cycles 0, 1, 2, 0 with FrameCount at 3.
        state.frame = state.frame + 1 >= FrameCount ? 0 : state.frame + 1;
        host.ComposeFrame();
        break;
    case FallTimer:
        FallStep(state, host);
        break;
    case SpawnTimer:
        SpawnDrop(state, host);
        break;
    case LeftTimer:
        if (state.leftHeld) {
            state.playerX = std::max(state.playerX - PlayerStep, 0);
        }
        break;
    case RightTimer:
        if (state.rightHeld) {
            // Clamped because steps of 3 can miss the edge: 228 + 3 gives 231, stored as 230.
            state.playerX = std::min(state.playerX + PlayerStep, PlayerMaxX);
        }
        break;
    case ClockTimer:
        ++state.seconds;
        break;
    case RenderTimer:
        host.ComposeFrame();
        break;
    case BlinkTimer:
        Blink(state, host);
        break;
    default:
        break;
    }
}

// Must agree with OnTick: a caller may pass over a tick reported as Nothing, so a wrong Nothing
// here would lose a real change.
TickEffect TickEffectOf(const GameState& state, int id) {
    switch (id) {
    case LeftTimer:
        return state.leftHeld && state.playerX != 0 ? TickEffect::Some : TickEffect::Nothing;
    case RightTimer:
        return state.rightHeld && state.playerX != PlayerMaxX ? TickEffect::Some
                                                              : TickEffect::Nothing;
    case RenderTimer:
        return TickEffect::ComposeOnly;
    case FallTimer:
        // Before the first drop of a game (or once all have gone) a fall tick moves,
        // scores and hits nothing: passed over, it cannot come late either.
        return std::any_of(state.drops.begin(), state.drops.end(),
                           [](const Drop& drop) { return drop.active != 0; })
                   ? TickEffect::Some
                   : TickEffect::Nothing;
    case FrameTimer: // turns the frame
    // Counts as Some even with a full table, since SpawnDrop still draws a random value.
    case SpawnTimer:
    case ClockTimer:
    case BlinkTimer:
        return TickEffect::Some;
    default:
        return TickEffect::Nothing;
    }
}

// Only a fall tick can reach the death notice, so other ids return nothing. Slot 0 is a valid hit:
// test whether there is a value, not whether the slot is non-zero.
std::optional<std::size_t> OnTickUntilNotice(GameState& state, GameHost& host, int id) {
    if (id == FallTimer) {
        return FallStepUntilNotice(state, host);
    }
    OnTick(state, host, id);
    return std::nullopt;
}

} // namespace quarvel
