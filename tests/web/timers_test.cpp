// The browser's timers on a hand-driven clock: the one wake-up is aimed at the next
// due tick, and a page woken late (hidden, throttled) ticks each timer once.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "web/timers.h"

namespace quarvel {
namespace {

// A clock the test moves, and the one pending wake-up the timers asked for.
class HandClock final : public WakeSource {
public:
    std::int64_t NowMs() override { return nowMs; }
    void WakeAfter(std::int64_t delayMs, BrowserTimers& timers) override {
        wakeAtMs = nowMs + delayMs;
        target = &timers;
        ++requests;
    }

    // Moves to `ms`, waking the timers whenever a wake-up is due on the way, as a
    // page whose timeouts come on time does.
    void RunTo(std::int64_t ms) {
        while (wakeAtMs && *wakeAtMs <= ms) {
            nowMs = *wakeAtMs;
            WakeNow();
        }
        nowMs = ms;
    }

    // The page was asleep until `ms`: the wake-up that was due long ago comes now.
    void StallTo(std::int64_t ms) {
        nowMs = ms;
        WakeNow();
    }

    void WakeNow() {
        wakeAtMs.reset();
        target->Wake();
    }

    std::int64_t nowMs = 1000;
    std::optional<std::int64_t> wakeAtMs;
    BrowserTimers* target = nullptr;
    int requests = 0;
};

class BrowserTimersTest : public ::testing::Test {
protected:
    std::vector<std::string> ticks;
    HandClock clock;
    BrowserTimers timers{clock, [this](int id) {
                             ticks.push_back(std::to_string(id) + "@" +
                                             std::to_string(clock.nowMs - 1000));
                         }};
};

TEST_F(BrowserTimersTest, OneMillisecondTimersTickAtTheFloorAndEachWakeIsAimedAtTheNextTick) {
    timers.Start(LeftTimer, TimerPeriodMs[LeftTimer]);
    EXPECT_EQ(clock.wakeAtMs, 1000 + TimerFloorMs);
    clock.RunTo(1000 + 3 * TimerFloorMs);
    EXPECT_EQ(ticks, (std::vector<std::string>{"3@10", "3@20", "3@30"}));
    EXPECT_EQ(clock.requests, 4); // one wake-up per tick, and the next one aimed
}

TEST_F(BrowserTimersTest, TimersDueTogetherTickInIdOrderInOneWake) {
    timers.Start(RenderTimer, TimerPeriodMs[RenderTimer]);
    timers.Start(FrameTimer, TimerPeriodMs[FrameTimer]);
    timers.Start(LeftTimer, TimerPeriodMs[LeftTimer]);
    clock.RunTo(1090);
    ticks.clear();
    clock.RunTo(1100);
    EXPECT_EQ(ticks, (std::vector<std::string>{"0@100", "3@100", "6@100"}));
}

TEST_F(BrowserTimersTest, AStartBetweenWakesIsAimedForWhenItIsSooner) {
    timers.Start(BlinkTimer, TimerPeriodMs[BlinkTimer]);
    EXPECT_EQ(clock.wakeAtMs, 2000);
    clock.RunTo(1500);
    timers.Start(FallTimer, TimerPeriodMs[FallTimer]); // a key between two wake-ups
    EXPECT_EQ(clock.wakeAtMs, 1510);
    clock.RunTo(2000);
    EXPECT_EQ(ticks.front(), "1@510");
    EXPECT_EQ(ticks.back(), "7@1000");
}

TEST_F(BrowserTimersTest, AStoppedTimerDoesNotTickAtTheWakeAimedForIt) {
    timers.Start(SpawnTimer, TimerPeriodMs[SpawnTimer]);
    clock.RunTo(1100);
    timers.Stop(SpawnTimer);
    clock.RunTo(5000);
    EXPECT_EQ(ticks, std::vector<std::string>{});
}

TEST_F(BrowserTimersTest, AHiddenPageWokenLateTicksEachTimerOnceAndDoesNotCatchUp) {
    timers.Start(FallTimer, TimerPeriodMs[FallTimer]);
    timers.Start(ClockTimer, TimerPeriodMs[ClockTimer]);
    timers.Start(RenderTimer, TimerPeriodMs[RenderTimer]);
    clock.StallTo(1000 + 5000); // five seconds without a single timeout
    EXPECT_EQ(ticks, (std::vector<std::string>{"1@5000", "5@5000", "6@5000"}));
    ticks.clear();
    // Then the periods go on from the late wake-up.
    clock.RunTo(1000 + 5000 + 2 * TimerFloorMs);
    EXPECT_EQ(ticks, (std::vector<std::string>{"1@5010", "6@5010", "1@5020", "6@5020"}));
}

TEST_F(BrowserTimersTest, ATimeoutThatComesEarlyTicksNothingAndAimsAgain) {
    timers.Start(FallTimer, TimerPeriodMs[FallTimer]);
    clock.nowMs = 1009;
    clock.WakeNow();
    EXPECT_EQ(ticks, std::vector<std::string>{});
    EXPECT_EQ(clock.wakeAtMs, 1010);
}

} // namespace
} // namespace quarvel
