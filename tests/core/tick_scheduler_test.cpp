// The timer service's rules, on a clock the test counts.
#include <gtest/gtest.h>
#include <vector>

#include "core/tick_scheduler.h"

namespace quarvel {
namespace {

// Every tick from `fromMs` (exclusive) to `toMs`, one millisecond at a time, as
// "id@ms", in dispatch order.
std::vector<std::string> TicksBetween(TickScheduler& timers, std::int64_t fromMs,
                                      std::int64_t toMs) {
    std::vector<std::string> ticks;
    for (std::int64_t now = fromMs + 1; now <= toMs; ++now) {
        for (int id = timers.TakeDue(now); id >= 0; id = timers.TakeDue(now, id + 1)) {
            ticks.push_back(std::to_string(id) + "@" + std::to_string(now));
        }
    }
    return ticks;
}

TEST(TickScheduler, PeriodsBelowTheFloorRunAtItAndOthersAsAsked) {
    struct Case {
        int asked;
        int runs;
    };
    for (const Case c : {Case{0, TimerFloorMs}, Case{1, TimerFloorMs}, Case{9, TimerFloorMs},
                         Case{10, 10}, Case{11, 11}, Case{1000, 1000}, Case{-5, TimerFloorMs}}) {
        TickScheduler timers;
        timers.Start(LeftTimer, c.asked, 0);
        EXPECT_EQ(timers.PeriodMs(LeftTimer), c.runs) << c.asked;
        EXPECT_EQ(TicksBetween(timers, 0, c.runs - 1), std::vector<std::string>{}) << c.asked;
        EXPECT_EQ(timers.TakeDue(c.runs), LeftTimer) << c.asked;
    }
}

TEST(TickScheduler, AStartRestartsThePeriodAndAStopEndsTheTicks) {
    TickScheduler timers;
    timers.Start(SpawnTimer, 200, 0);
    timers.Start(SpawnTimer, 200, 150); // what had built up towards the tick is lost
    EXPECT_EQ(TicksBetween(timers, 0, 349), std::vector<std::string>{});
    EXPECT_EQ(TicksBetween(timers, 349, 550), (std::vector<std::string>{"2@350", "2@550"}));
    timers.Stop(SpawnTimer);
    timers.Stop(SpawnTimer);
    EXPECT_FALSE(timers.IsActive(SpawnTimer));
    EXPECT_EQ(timers.PeriodMs(SpawnTimer), 0);
    EXPECT_EQ(TicksBetween(timers, 550, 2000), std::vector<std::string>{});
    EXPECT_FALSE(timers.NextDueMs());
}

TEST(TickScheduler, TimersDueTogetherTickInIdOrder) {
    TickScheduler timers;
    timers.Start(RenderTimer, 1, 0);
    timers.Start(FrameTimer, 100, 0);
    timers.Start(FallTimer, 10, 0);
    TicksBetween(timers, 0, 99);
    EXPECT_EQ(TicksBetween(timers, 99, 100), (std::vector<std::string>{"0@100", "1@100", "6@100"}));
}

TEST(TickScheduler, ALateTimerHasOneTickPendingAndNeverCatchesUp) {
    TickScheduler timers;
    timers.Start(FallTimer, 10, 0);
    timers.Start(ClockTimer, 1000, 0);
    // Nothing dispatched for five seconds, as in a stalled window or a hidden page.
    EXPECT_EQ(TicksBetween(timers, 4999, 5000), (std::vector<std::string>{"1@5000", "5@5000"}));
    EXPECT_EQ(TicksBetween(timers, 5000, 5010), (std::vector<std::string>{"1@5010"}))
        << "the period counts again from the late tick";
    EXPECT_EQ(timers.NextDueMs(), 5020);
}

TEST(TickScheduler, NextDueIsTheEarliestOfTheRunningTimers) {
    TickScheduler timers;
    EXPECT_FALSE(timers.NextDueMs());
    timers.Start(BlinkTimer, 1000, 5);
    timers.Start(FrameTimer, 100, 7);
    EXPECT_EQ(timers.NextDueMs(), 107);
    timers.Stop(FrameTimer);
    EXPECT_EQ(timers.NextDueMs(), 1005);
}

TEST(TickScheduler, UnknownIdsDoNothing) {
    TickScheduler timers;
    timers.Start(-1, 10, 0);
    timers.Start(TimerCount, 10, 0);
    timers.Stop(TimerCount);
    EXPECT_FALSE(timers.IsActive(-1));
    EXPECT_FALSE(timers.IsActive(TimerCount));
    EXPECT_FALSE(timers.NextDueMs());
    EXPECT_EQ(timers.TakeDue(100, -3), -1);
    EXPECT_EQ(timers.TakeDue(100, TimerCount), -1);
}

} // namespace
} // namespace quarvel
