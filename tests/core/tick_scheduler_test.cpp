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

// Ticks passed over keep the timer on its grid: the next one delivered comes when it
// would have come had each been delivered in time; a tick delivered late still
// counts its period from then.
TEST(TickScheduler, PassingOverKeepsTheGridAndDeliveringLateStillRestartsIt) {
    TickScheduler timers;
    timers.Start(LeftTimer, 1, 3);
    timers.Start(RenderTimer, 10, 3);
    EXPECT_EQ(timers.DueMs(LeftTimer), 13);
    timers.PassOver(LeftTimer, 12);
    EXPECT_EQ(timers.DueMs(LeftTimer), 13) << "not due yet: left as it is";
    timers.PassOver(LeftTimer, 13);
    EXPECT_EQ(timers.DueMs(LeftTimer), 23);
    timers.PassOver(LeftTimer, 57); // 23, 33, 43 and 53 pass
    EXPECT_EQ(timers.DueMs(LeftTimer), 63);
    EXPECT_EQ(timers.DueMs(RenderTimer), 13) << "another timer keeps its own tick";
    EXPECT_EQ(TicksBetween(timers, 57, 63), (std::vector<std::string>{"6@58", "3@63"}));
    EXPECT_EQ(TicksBetween(timers, 63, 68), (std::vector<std::string>{"6@68"}));
    EXPECT_EQ(TicksBetween(timers, 77, 80), (std::vector<std::string>{"3@78", "6@78"}))
        << "late: one tick each, then a period from the late tick";
    EXPECT_EQ(timers.DueMs(LeftTimer), 88);

    timers.Stop(LeftTimer);
    timers.PassOver(LeftTimer, 500);
    timers.PassOver(-1, 500);
    timers.PassOver(TimerCount, 500);
    EXPECT_FALSE(timers.DueMs(LeftTimer));
    EXPECT_FALSE(timers.DueMs(TimerCount));
    EXPECT_EQ(timers.NextDueMs(), 88);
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
