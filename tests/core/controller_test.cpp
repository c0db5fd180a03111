// Space in every phase, the arrows' held flags, and what each timer's tick does,
// with the exact calls made to the host.
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "core/controller.h"

#include "support/permanent_timers.h"
#include "support/recording_host.h"

namespace quarvel {
namespace {

using testing::Call;
using testing::RecordingHost;
using testing::StartTimerCall;
using testing::StopTimerCall;

// Hands the controller a state, a key code or timer id and a recording host, then compares the
// state's fields and the ordered list of host calls with what is expected. StateIn builds each
// starting phase from three flags: Paused sets both running and paused, Over sets dead alone, and
// Idle leaves all three at 0. PhaseOf turns the flags back into a phase for the checks. The last
// test runs each tick on a copy of a random state and compares the change it sees with what
// TickEffectOf tells beforehand.
GameState StateIn(Phase phase) {
    GameState state;
    state.running = phase == Phase::Playing || phase == Phase::Paused;
    state.paused = phase == Phase::Paused;
    state.dead = phase == Phase::Over;
    return state;
}

TEST(Controller, PermanentTimersStartInOrderWithTheirRequestedPeriods) {
    RecordingHost host;
    StartPermanentTimers(host);
    EXPECT_EQ(host.calls, testing::PermanentTimerStarts());
}

TEST(Controller, ProcessStartIsIdleAt110WithNoActiveSlot) {
    const GameState state;
    EXPECT_EQ(PhaseOf(state), Phase::Idle);
    EXPECT_EQ(state.playerX, 110);
    EXPECT_EQ(state.blinkShow, 1);
    for (const Drop& drop : state.drops) {
        EXPECT_EQ(drop.active, 0);
    }
}

TEST(Controller, SpaceInIdleOrOverStartsANewGame) {
    for (const Phase phase : {Phase::Idle, Phase::Over}) {
        GameState state = StateIn(phase);
        // Each field gets a value that a new game would not leave by itself, so a missed reset
        // shows, and so does a reset of something that should carry over.
        state.playerX = 50;
        state.score = 9;
        state.seconds = 33;
        state.best = 20;
        state.frame = 2;
        state.blinkShow = 0;
        state.drops[4] = {17, 290, 5, 1};
        RecordingHost host;
        bool refreshed = false;
        // The state halfway through OnKeyDown can be seen only from inside a host call. Once the
        // key is handled, playerX is already PlayerStartX.
        host.onRefresh = [&] {
            // The status bar is refreshed with the reset numbers, before the player moves.
            EXPECT_EQ(state.score, 0);
            EXPECT_EQ(state.seconds, 0);
            EXPECT_EQ(state.dead, 0);
            EXPECT_EQ(state.playerX, 50);
            refreshed = true;
        };
        OnKeyDown(state, host, KeySpace);
        // Without this flag the checks inside the hook would pass unnoticed if the refresh never
        // came.
        EXPECT_TRUE(refreshed);
        EXPECT_EQ(
            host.calls,
            (std::vector<Call>{testing::RefreshStatusCall, StartTimerCall(FallTimer, 10),
                               StartTimerCall(SpawnTimer, 200), StartTimerCall(ClockTimer, 1000)}));
        EXPECT_EQ(PhaseOf(state), Phase::Playing);
        EXPECT_EQ(state.playerX, PlayerStartX);
        EXPECT_EQ(state.best, 20);
        EXPECT_EQ(state.frame, 2) << "frame carries over";
        EXPECT_EQ(state.blinkShow, 0) << "blinkShow carries over";
        // The stale position and speed in a freed slot do no harm, because SpawnDrop writes all
        // the fields again when it claims the slot.
        const Drop& drop = state.drops[4];
        EXPECT_EQ(drop.active, 0);
        EXPECT_EQ(drop.x, 17) << "only active is cleared";
        EXPECT_EQ(drop.y, 290);
        EXPECT_EQ(drop.speed, 5);
    }
}

TEST(Controller, SpaceWhilePlayingPausesAndWhilePausedResumes) {
    GameState state = StateIn(Phase::Playing);
    // Starting from 0 shows that pausing sets blinkShow to 1, which makes the first blink tick of
    // a pause show the overlay rather than hide it.
    state.blinkShow = 0;
    RecordingHost host;
    OnKeyDown(state, host, KeySpace);
    EXPECT_EQ(PhaseOf(state), Phase::Paused);
    EXPECT_EQ(state.blinkShow, 1);
    EXPECT_EQ(host.calls,
              (std::vector<Call>{StartTimerCall(BlinkTimer, 1000), StopTimerCall(FallTimer),
                                 StopTimerCall(SpawnTimer), StopTimerCall(ClockTimer)}));

    // The same state goes on into the second press, but the list is emptied so that it holds only
    // the calls of resuming.
    host.calls.clear();
    OnKeyDown(state, host, KeySpace);
    EXPECT_EQ(PhaseOf(state), Phase::Playing);
    // The overlay is hidden last, after the blink timer is stopped, so a pause that ended while
    // the overlay was visible does not leave it on the field.
    EXPECT_EQ(host.calls,
              (std::vector<Call>{StartTimerCall(FallTimer, 10), StartTimerCall(SpawnTimer, 200),
                                 StartTimerCall(ClockTimer, 1000), StopTimerCall(BlinkTimer),
                                 testing::HidePauseOverlayCall}));
}

TEST(Controller, ArrowsAreRefusedOnlyWhileOverAndReleasedInEveryPhase) {
    for (const Phase phase : {Phase::Idle, Phase::Playing, Phase::Paused, Phase::Over}) {
        for (const int key : {KeyLeft, KeyRight}) {
            GameState state = StateIn(phase);
            RecordingHost host;
            OnKeyDown(state, host, key);
            const std::uint8_t held = key == KeyLeft ? state.leftHeld : state.rightHeld;
            EXPECT_EQ(held, phase == Phase::Over ? 0 : 1) << "key " << key;

            // Both flags are forced on, even in Over where the press was refused, so the release
            // is tested apart from the press.
            state.leftHeld = 1;
            state.rightHeld = 1;
            OnKeyUp(state, host, key);
            EXPECT_EQ(key == KeyLeft ? state.leftHeld : state.rightHeld, 0);
            EXPECT_EQ(key == KeyLeft ? state.rightHeld : state.leftHeld, 1)
                << "the other arrow stays held";
            // An arrow key changes only its flag. The player moves later, in the movement timers'
            // ticks.
            EXPECT_TRUE(host.calls.empty());
        }
    }
}

TEST(Controller, OtherKeysAndUnknownTimerIdsDoNothing) {
    GameState state = StateIn(Phase::Playing);
    state.leftHeld = 1;
    // A stray fall tick would move this drop from y 50 to 53, and a stray left tick would move the
    // player, since its arrow is held.
    state.drops[0] = {50, 50, 3, 1};
    RecordingHost host;
    for (const int key : {0, 13, 27, 31, 33, 38, 40, 65}) {
        OnKeyDown(state, host, key);
        OnKeyUp(state, host, key);
    }
    // These ids lie on both sides of the valid range, which runs from 0 up to but not including
    // TimerCount.
    for (const int id : {-1, 8, 9, 100}) {
        OnTick(state, host, id);
    }
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(PhaseOf(state), Phase::Playing);
    EXPECT_EQ(state.leftHeld, 1);
    EXPECT_EQ(state.playerX, PlayerStartX);
    EXPECT_EQ(state.drops[0].y, 50);
}

TEST(Controller, FrameTickCyclesThroughThreeFramesAndComposes) {
    GameState state;
    RecordingHost host;
    std::vector<std::int32_t> frames;
    // Four ticks go once round and one step further: 0 to 1, 2, back to 0, then 1.
    for (int i = 0; i < 4; ++i) {
        OnTick(state, host, FrameTimer);
        frames.push_back(state.frame);
    }
    EXPECT_EQ(frames, (std::vector<std::int32_t>{1, 2, 0, 1}));
    EXPECT_EQ(host.calls, std::vector<Call>(4, testing::ComposeFrameCall));
}

TEST(Controller, MovementTicksStepThreeAndClampToTheField) {
    struct Case {
        int timer;
        std::int32_t from;
        std::int32_t to;
    };
    // A step that would pass an edge is cut short: 2 - 3 = -1 becomes 0, and 228 + 3 = 231 becomes
    // 230. From 3 and 227 a full step lands exactly on the edge.
    const Case cases[] = {
        {LeftTimer, 110, 107},  {LeftTimer, 3, 0},      {LeftTimer, 2, 0},
        {LeftTimer, 0, 0},      {RightTimer, 110, 113}, {RightTimer, 227, 230},
        {RightTimer, 228, 230}, {RightTimer, 230, 230},
    };
    for (const Case& c : cases) {
        GameState state;
        state.playerX = c.from;
        state.leftHeld = c.timer == LeftTimer;
        state.rightHeld = c.timer == RightTimer;
        RecordingHost host;
        OnTick(state, host, c.timer);
        EXPECT_EQ(state.playerX, c.to) << "timer " << c.timer << " from " << c.from;
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST(Controller, MovementTicksWithoutAHeldArrowLeaveThePlayer) {
    GameState state;
    state.rightHeld = 1; // the left tick looks only at its own arrow
    RecordingHost host;
    OnTick(state, host, LeftTimer);
    EXPECT_EQ(state.playerX, PlayerStartX);
    state.rightHeld = 0;
    state.leftHeld = 1;
    OnTick(state, host, RightTimer);
    EXPECT_EQ(state.playerX, PlayerStartX);
}

TEST(Controller, ClockRenderAndBlinkTicks) {
    GameState state = StateIn(Phase::Paused);
    RecordingHost host;
    // The tick counts a second even in a paused state, because OnTick does not look at the phase
    // here. Time stands still in a pause only because its timer is stopped.
    OnTick(state, host, ClockTimer);
    EXPECT_EQ(state.seconds, 1);
    EXPECT_TRUE(host.calls.empty()) << "the clock does not refresh the status bar";

    OnTick(state, host, RenderTimer);
    // Each blink tick acts on blinkShow and then flips it: 1 shows and leaves 0, 0 hides and
    // leaves 1, 1 shows and leaves 0.
    OnTick(state, host, BlinkTimer);
    OnTick(state, host, BlinkTimer);
    OnTick(state, host, BlinkTimer);
    EXPECT_EQ(host.calls,
              (std::vector<Call>{testing::ComposeFrameCall, testing::ShowPauseOverlayCall,
                                 testing::HidePauseOverlayCall, testing::ShowPauseOverlayCall}));
    EXPECT_EQ(state.blinkShow, 0);
}

} // namespace
} // namespace quarvel

namespace quarvel {
namespace {

// Compares field by field, free slots included. A field added to GameState must be added here too,
// or a tick that changes only that field would pass for one that does nothing.
bool SameState(const GameState& a, const GameState& b) {
    if (a.playerX != b.playerX || a.frame != b.frame || a.leftHeld != b.leftHeld ||
        a.rightHeld != b.rightHeld || a.running != b.running || a.paused != b.paused ||
        a.dead != b.dead || a.score != b.score || a.seconds != b.seconds || a.best != b.best ||
        a.blinkShow != b.blinkShow) {
        return false;
    }
    for (std::size_t slot = 0; slot < DropSlots; ++slot) {
        const Drop& x = a.drops[slot];
        const Drop& y = b.drops[slot];
        if (x.x != y.x || x.y != y.y || x.speed != y.speed || x.active != y.active) {
            return false;
        }
    }
    return true;
}

// What each tick would do, judged by running it.
TickEffect EffectSeen(const GameState& before, const GameState& after, const RecordingHost& host) {
    // A changed state outranks the calls: a frame tick composes but also advances frame, so it
    // counts as Some and not as ComposeOnly.
    if (!SameState(before, after)) {
        return TickEffect::Some;
    }
    if (host.calls.empty()) {
        return TickEffect::Nothing;
    }
    return host.calls == std::vector<Call>{testing::ComposeFrameCall} ? TickEffect::ComposeOnly
                                                                      : TickEffect::Some;
}

// The claim is checked against the tick itself over many states and every id: what is
// told for a movement, render or unknown tick is exactly what running it does; for
// the others nothing less than Some is told.
TEST(Controller, TheEffectToldOfATickIsWhatTheTickDoes) {
    // The fixed seed gives the same rounds in every run, so a failure can be repeated.
    std::mt19937 random(13);
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    const int edges[] = {-3, 0, 1, 2, 3, PlayerStartX, PlayerMaxX - 2, PlayerMaxX, PlayerMaxX + 1};
    for (int round = 0; round < 3000; ++round) {
        GameState state = StateIn(Phase(below(4)));
        // Half the rounds take a position from edges, where a step is cut short or comes to
        // nothing; an even pick over the field would seldom land there. The 9 must stay equal to
        // the length of edges.
        state.playerX = below(2) ? edges[below(9)] : below(PlayerMaxX + 1);
        state.frame = below(FrameCount);
        // No arrow is held in a dead state, as in the game: a hit clears both flags and presses
        // are refused while Over.
        state.leftHeld = state.dead ? 0 : below(2);
        state.rightHeld = state.dead ? 0 : below(2);
        state.blinkShow = below(2);
        state.score = below(50);
        state.best = below(50);
        // Up to three drops, with y from -5 to 324, so some cross the hit line or the leave line
        // in this step. Two may fall into the same slot, and with none the fall tick has nothing
        // to do.
        for (int n = below(4); n > 0; --n) {
            state.drops[std::size_t(below(int(DropSlots)))] = {below(220), below(330) - 5,
                                                               1 + below(6), 1};
        }
        for (int id = -1; id <= TimerCount; ++id) {
            // Every id starts from a fresh copy, so ticks do not build on each other and state is
            // still the one TickEffectOf has to judge.
            GameState after = state;
            RecordingHost host;
            host.randomValues.assign(8, below(1000));
            OnTick(after, host, id);
            const TickEffect seen = EffectSeen(state, after, host);
            const TickEffect told = TickEffectOf(state, id);
            // The fall tick is held to an exact answer as well. The frame, spawn, clock and blink
            // ticks must be told as Some whatever the state.
            const bool judged = id == LeftTimer || id == RightTimer || id == RenderTimer ||
                                id == FallTimer || id < 0 || id >= TimerCount;
            if (judged) {
                ASSERT_EQ(told, seen) << "id " << id << " at x " << state.playerX;
            } else {
                ASSERT_EQ(told, TickEffect::Some) << "id " << id;
            }
        }
    }
}

} // namespace
} // namespace quarvel
