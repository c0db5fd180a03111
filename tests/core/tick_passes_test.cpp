// The timers as both windows run them: woken only for what shows, the rules make the
// same calls at the same moments as with a wake-up at every tick, over whole seeded
// games, with the desktop's modal notice and with the page's that does not block; and
// the wake-up's own rules (aimed, re-aimed, late, early).
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/controller.h"
#include "core/drops.h"
#include "core/tick_passes.h"
#include "field/frame.h"

namespace quarvel {
namespace {

// How a hit's notice goes: the desktop's is modal and, here, dismissed at once; the
// page's stops the fall pass and stays open until a Space, which finishes the pass.
enum class NoticePath { Modal, Page };

// How the game's timers are woken.
enum class Woken {
    EveryMillisecond, // a pass at every millisecond, each tick delivered as it falls due
    WhenAimed,        // by LookAheadTimers, at the moments its look-ahead aims at
};

// The game with its timers on a clock the test sets, as a window would run it: the
// host's calls are noted with the moment and the state they came in, and the field
// counts as showing the scene of its latest composition. A render tick changes nothing
// while the field shows the scene the state calls for, as the windows judge it.
class World final : public GameHost, private LookAheadTimers::Waker {
public:
    explicit World(Woken woken = Woken::WhenAimed, NoticePath notice = NoticePath::Modal)
        : woken_(woken), notice_(notice),
          timers_(
              *this, [this](int id) { return ChangesNothing(state, id); },
              [this](int id) { Deliver(id); },
              [this](const TickScheduler& timers, std::int64_t nowMs) {
                  return WakeUpMs(
                      timers, state, random, nowMs,
                      [this](const GameState& in, int id) { return ChangesNothing(in, id); });
              }) {
        random.Seed(12345);
        shown_.background = 0;
        StartPermanentTimers(*this);
    }

    GameState state;
    RandomSource random;
    std::int64_t now = 0;
    std::vector<std::string> calls;
    // The ticks delivered, as "id@moment": the moment its pass stands for, on time or
    // caught up; a tick taken late stands at the last moment of its grid before it.
    std::vector<std::string> ticks;
    std::optional<std::int64_t> wakeAt; // the wake-up asked for
    int wakeUps = 0;                    // wake-ups that delivered anything
    int wakeRequests = 0;

    const TickScheduler& Timers() const {
        return woken_ == Woken::WhenAimed ? timers_.Scheduler() : inTime_;
    }
    TickScheduler& ReferenceTimers() { return inTime_; }
    bool ChangesNothing(const GameState& in, int id) const {
        return TickChangesNothing(shown_, 0, in, id);
    }
    bool Shows(const GameState& in) const { return shown_.composed && shown_.shown == SceneOf(in); }
    std::optional<std::int64_t> Plan() {
        return WakeUpMs(Timers(), state, random, now,
                        [this](const GameState& in, int id) { return ChangesNothing(in, id); });
    }

    // An outside event at `now`: the ticks due before it come first, and the wake-up
    // is aimed again after it.
    template <typename Event>
    void Outside(Event event) {
        if (woken_ == Woken::WhenAimed) {
            timers_.CatchUp();
        }
        event();
        if (woken_ == Woken::WhenAimed) {
            timers_.Aim();
        }
    }
    void Key(int key, bool down) {
        Outside([&] {
            if (noticeOpen_) {
                if (down && key == KeySpace) {
                    Dismiss();
                }
            } else if (down) {
                OnKeyDown(state, *this, key);
            } else {
                OnKeyUp(state, *this, key);
            }
        });
    }
    // The wake-up at `now`, or the reference's pass at it.
    void Wake() {
        const std::size_t before = ticks.size();
        if (woken_ == Woken::WhenAimed) {
            wakeAt.reset();
            timers_.Wake();
        } else {
            RunPass(
                inTime_, now, [this](int id) { return ChangesNothing(state, id); },
                [this](int id) { Deliver(id); });
        }
        wakeUps += ticks.size() > before ? 1 : 0;
    }

    void StartTimer(int id, int periodMs) override {
        if (woken_ == Woken::WhenAimed) {
            timers_.Start(id, periodMs);
        } else {
            inTime_.Start(id, periodMs, now);
        }
        Note("start " + std::to_string(id));
    }
    void StopTimer(int id) override {
        if (woken_ == Woken::WhenAimed) {
            timers_.Stop(id);
        } else {
            inTime_.Stop(id);
        }
        Note("stop " + std::to_string(id));
    }
    void ComposeFrame() override {
        shown_.shown = SceneOf(state);
        shown_.composed = true;
        Note("compose");
    }
    void RefreshStatus() override { Note("status"); }
    void ShowPauseOverlay() override { Note("show overlay"); }
    void HidePauseOverlay() override { Note("hide overlay"); }
    std::int32_t SaveBest(std::int32_t value) override {
        Note("save " + std::to_string(value));
        return value;
    }
    void ShowDeathNotice() override {
        Note("notice");
        noticeOpen_ = notice_ == NoticePath::Page;
    }
    int Random() override { return random.Next(); }

private:
    std::int64_t NowMs() override { return now; }
    void WakeAt(std::optional<std::int64_t> atMs) override {
        wakeAt = atMs ? std::optional<std::int64_t>(std::max(*atMs, now)) : std::nullopt;
        ++wakeRequests;
    }

    void Deliver(int id) {
        // Its next tick is on its grid, the first moment after its pass.
        const TickScheduler& timers = Timers();
        ticks.push_back(std::to_string(id) + "@" +
                        std::to_string(*timers.DueMs(id) - timers.PeriodMs(id)));
        if (notice_ == NoticePath::Modal) {
            OnTick(state, *this, id);
        } else if (const std::optional<std::size_t> stopped = OnTickUntilNotice(state, *this, id)) {
            fallResume_ = stopped;
        }
    }
    void Dismiss() {
        noticeOpen_ = false;
        if (fallResume_) {
            const std::size_t slot = *fallResume_;
            fallResume_.reset();
            fallResume_ = ResumeFallStep(state, *this, slot);
        }
    }
    void Note(const std::string& what) {
        std::ostringstream line;
        line << now << " " << what << ": x " << state.playerX << " frame " << state.frame
             << " score " << state.score << " best " << state.best << " s " << state.seconds
             << " phase " << int(PhaseOf(state));
        for (const Drop& drop : state.drops) {
            if (drop.active) {
                line << " [" << drop.x << "," << drop.y << "," << drop.speed << "]";
            }
        }
        calls.push_back(line.str());
    }

    Woken woken_;
    NoticePath notice_;
    BackBuffer shown_; // what the field shows: only its scene is kept
    TickScheduler inTime_;
    LookAheadTimers timers_;
    bool noticeOpen_ = false;
    std::optional<std::size_t> fallResume_;
};

struct KeyEvent {
    std::int64_t atMs;
    int key;
    bool down;
};

// Space now and then, the arrows held and let go, over `ms` milliseconds.
std::vector<KeyEvent> RandomKeys(unsigned seed, std::int64_t ms) {
    std::mt19937 generator(seed);
    std::vector<KeyEvent> keys;
    for (std::int64_t at = 5; at < ms;
         at += std::uniform_int_distribution<int>(1, 400)(generator)) {
        const int pick = std::uniform_int_distribution<int>(0, 9)(generator);
        const int key = pick < 2 ? KeySpace : pick < 6 ? KeyLeft : KeyRight;
        keys.push_back({at, key, key == KeySpace || pick % 2 == 0});
    }
    return keys;
}

// Plays `keys` for `ms` milliseconds. Woken at every millisecond, a key is taken before
// the ticks of its own millisecond; woken when aimed, before a wake-up at its moment.
void Play(World& world, Woken woken, const std::vector<KeyEvent>& keys, std::int64_t ms) {
    std::size_t next = 0;
    if (woken == Woken::EveryMillisecond) {
        for (world.now = 1; world.now <= ms; ++world.now) {
            for (; next < keys.size() && keys[next].atMs == world.now; ++next) {
                world.Key(keys[next].key, keys[next].down);
            }
            world.Wake();
        }
        return;
    }
    for (;;) {
        const bool keyFirst =
            next < keys.size() && (!world.wakeAt || keys[next].atMs <= *world.wakeAt);
        const std::int64_t at = keyFirst ? keys[next].atMs : world.wakeAt.value_or(ms + 1);
        if (at > ms) {
            return;
        }
        world.now = at;
        if (keyFirst) {
            world.Key(keys[next].key, keys[next].down);
            ++next;
        } else {
            world.Wake();
        }
    }
}

TEST(TickPasses, WakingOnlyForWhatShowsMakesTheSameCallsAtTheSameMomentsAndWakesLess) {
    constexpr std::int64_t Ms = 30'000;
    for (const NoticePath notice : {NoticePath::Modal, NoticePath::Page}) {
        for (const unsigned seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", notice "
                                              << (notice == NoticePath::Modal ? "modal" : "page"));
            const std::vector<KeyEvent> keys = RandomKeys(seed, Ms);
            World inTime(Woken::EveryMillisecond, notice);
            Play(inTime, Woken::EveryMillisecond, keys, Ms);
            World aimed(Woken::WhenAimed, notice);
            Play(aimed, Woken::WhenAimed, keys, Ms);

            const std::string all = [&] {
                std::string text;
                for (const std::string& call : inTime.calls) {
                    text += call + "\n";
                }
                return text;
            }();
            ASSERT_NE(all.find(" status:"), std::string::npos) << "drops passed and scored";
            ASSERT_NE(all.find(" notice:"), std::string::npos) << "a drop hit";
            // The same calls, each at the same moment and in the same state.
            const auto [inTimeCall, aimedCall] = std::mismatch(
                inTime.calls.begin(), inTime.calls.end(), aimed.calls.begin(), aimed.calls.end());
            EXPECT_TRUE(inTimeCall == inTime.calls.end() && aimedCall == aimed.calls.end())
                << "first difference, call " << inTimeCall - inTime.calls.begin() << ": "
                << (inTimeCall == inTime.calls.end() ? "none" : *inTimeCall) << " | "
                << (aimedCall == aimed.calls.end() ? "none" : *aimedCall);
            // Every tick that did anything, each in the pass of its own moment, in the same
            // order: none skipped, none added, none left waiting until its timer fell due
            // again.
            EXPECT_EQ(aimed.ticks, inTime.ticks);
            // Not woken for each tick that does something, as the reference is.
            EXPECT_LT(aimed.wakeUps, inTime.wakeUps);
        }
    }
}

TEST(TickPasses, ATickThatOnlyChangesTheStateComesInTheNextPassThatShows) {
    struct Case {
        const char* what;
        Drop drop;
        std::int32_t playerX;
        bool leftHeld;
        std::optional<std::int64_t> wakeAt;
    };
    const Case cases[] = {
        {"a falling drop shows at the next frame", {50, 100, 3, 1}, PlayerStartX, false, 10},
        {"a drop leaving the field scores at once",
         {50, LeaveLine - 1, 3, 1},
         PlayerStartX,
         false,
         3},
        {"a drop touching the player ends the game at once",
         {PlayerStartX, HitLine - 1, 3, 1},
         PlayerStartX,
         false,
         3},
        {"a held arrow's step shows at the next frame", {50, 100, 3, 1}, PlayerStartX, true, 10},
        {"an arrow held at the edge shows the walking figure at the next frame", {}, 0, true, 10},
        {"with no drop in the air, the fall ticks are passed over", {}, PlayerStartX, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        world.now = -7;
        world.Key(KeySpace, true); // the play timers' ticks fall due at 3, 13, ...
        world.now = 0;
        world.ComposeFrame();
        world.state.drops[0] = c.drop;
        world.state.playerX = c.playerX;
        world.ComposeFrame();
        world.calls.clear();
        world.state.leftHeld = c.leftHeld;
        EXPECT_EQ(world.Plan(), c.wakeAt);
        EXPECT_TRUE(world.calls.empty()) << "looking ahead calls nothing: " << world.calls[0];
    }
}

TEST(TickPasses, ATickThatWaitedComesFirstInTheWakeUpAndItsTimerKeepsItsGrid) {
    World world;
    world.now = -7;
    world.Key(KeySpace, true);
    world.now = 0;
    world.state.drops[0] = {50, 100, 3, 1};
    world.ComposeFrame();
    world.Key(0, true); // aimed again for the drop
    ASSERT_EQ(world.wakeAt, std::optional<std::int64_t>(10));
    world.now = 10;
    world.Wake();
    EXPECT_EQ(world.ticks, (std::vector<std::string>{"1@3", "6@10"}));
    EXPECT_EQ(world.state.drops[0].y, 103);
    EXPECT_EQ(world.Timers().DueMs(FallTimer), 13);
    EXPECT_EQ(world.Timers().DueMs(RenderTimer), 20);
    EXPECT_EQ(world.wakeAt, std::optional<std::int64_t>(20));
    // A key before the next wake-up: the tick due before it comes first.
    world.now = 15;
    world.Key(KeySpace, true);
    EXPECT_EQ(world.ticks.back(), "1@13");
    EXPECT_EQ(world.state.drops[0].y, 106);
    EXPECT_EQ(world.Timers().DueMs(FallTimer), std::nullopt) << "paused";
}

TEST(TickPasses, NoWakeUpWhileNoTickWouldDoAnything) {
    World world;
    world.ComposeFrame();
    world.StopTimer(FrameTimer); // only the idle arrows and the unchanged render remain
    EXPECT_EQ(world.wakeAt, std::nullopt);
    world.Key(KeyRight, true);
    // The step itself shows nothing; the render tick after it does.
    EXPECT_EQ(world.wakeAt, std::optional<std::int64_t>(10));
}

// Where nothing would show before a tick would wait a whole period, the first tick
// that does anything is woken for, in time; a tick that waits for less waits for the
// next pass that shows, however many idle moments come between.
TEST(TickPasses, NoTickWaitsUntilItsTimerFallsDueAgain) {
    struct Case {
        const char* what;
        bool rightHeld;
        std::vector<int> stopped;
        // Timers restarted so that each falls due at its own moment.
        std::vector<std::pair<int, std::int64_t>> dueAt;
        std::int64_t wakeAt;
    };
    const Case cases[] = {
        {"a held arrow's step, with no frame to come", true, {FrameTimer, RenderTimer}, {}, 10},
        {"a second of the clock, with idle ticks at every millisecond until the frame",
         false,
         {},
         {{ClockTimer, 5}, {FallTimer, 6}, {RenderTimer, 7}, {LeftTimer, 8}, {RightTimer, 9}},
         100},
        {"a second of the clock, with no frame to come", false, {FrameTimer}, {{ClockTimer, 5}}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world(Woken::EveryMillisecond);
        world.state.rightHeld = c.rightHeld;
        world.ComposeFrame();
        for (const int id : c.stopped) {
            world.ReferenceTimers().Stop(id);
        }
        for (const auto& [id, at] : c.dueAt) {
            const int period = std::max(TimerPeriodMs[std::size_t(id)], TimerFloorMs);
            world.ReferenceTimers().Start(id, period, at - period);
        }
        EXPECT_EQ(world.Plan(), std::optional<std::int64_t>(c.wakeAt));
    }
}

// The timers woken at every due tick (every tick shows), on a hand-driven clock.
class WakeUpRules : public ::testing::Test, protected LookAheadTimers::Waker {
protected:
    std::int64_t NowMs() override { return nowMs; }
    void WakeAt(std::optional<std::int64_t> atMs) override {
        wakeAtMs = atMs;
        ++requests;
    }

    // Moves to `ms`, waking the timers whenever a wake-up is due on the way, as a
    // page whose timeouts come on time does.
    void RunTo(std::int64_t ms) {
        while (wakeAtMs && *wakeAtMs <= ms) {
            nowMs = std::max(nowMs, *wakeAtMs);
            WakeNow();
        }
        nowMs = ms;
    }
    // The window was held up until `ms`: the wake-up that was due long ago comes now.
    void StallTo(std::int64_t ms) {
        nowMs = ms;
        WakeNow();
    }
    void WakeNow() {
        wakeAtMs.reset();
        timers.Wake();
    }

    std::int64_t nowMs = 1000;
    std::optional<std::int64_t> wakeAtMs;
    int requests = 0;
    std::vector<std::string> ticks;
    LookAheadTimers timers{
        *this, [](int) { return false; },
        [this](int id) {
            ticks.push_back(std::to_string(id) + "@" + std::to_string(nowMs - 1000));
        },
        [](const TickScheduler& scheduler, std::int64_t now) {
            const std::optional<std::int64_t> due = scheduler.NextDueMs();
            return due ? std::optional<std::int64_t>(std::max(*due, now)) : std::nullopt;
        }};
};

TEST_F(WakeUpRules, EachWakeUpIsAimedAtTheNextTickAndTicksDueTogetherComeInIdOrder) {
    timers.Start(RenderTimer, TimerPeriodMs[RenderTimer]);
    timers.Start(FrameTimer, TimerPeriodMs[FrameTimer]);
    timers.Start(LeftTimer, TimerPeriodMs[LeftTimer]);
    EXPECT_EQ(wakeAtMs, 1000 + TimerFloorMs);
    RunTo(1090);
    EXPECT_EQ(requests, 1 + 9) << "asked once at the starts, then once by each wake-up";
    ticks.clear();
    RunTo(1100);
    EXPECT_EQ(ticks, (std::vector<std::string>{"0@100", "3@100", "6@100"}));
}

TEST_F(WakeUpRules, AStartBetweenWakeUpsIsAimedForWhenItIsSooner) {
    timers.Start(BlinkTimer, TimerPeriodMs[BlinkTimer]);
    EXPECT_EQ(wakeAtMs, 2000);
    RunTo(1500);
    timers.Start(FallTimer, TimerPeriodMs[FallTimer]); // a key between two wake-ups
    EXPECT_EQ(wakeAtMs, 1510);
    RunTo(2000);
    EXPECT_EQ(ticks.front(), "1@510");
    EXPECT_EQ(ticks.back(), "7@1000");
}

TEST_F(WakeUpRules, AStoppedTimerDoesNotTickAtTheWakeUpAimedForIt) {
    timers.Start(SpawnTimer, TimerPeriodMs[SpawnTimer]);
    RunTo(1100);
    timers.Stop(SpawnTimer);
    EXPECT_EQ(wakeAtMs, std::nullopt);
    nowMs = 1200;
    WakeNow(); // a timeout that was already on its way
    EXPECT_EQ(ticks, std::vector<std::string>{});
}

TEST_F(WakeUpRules, AWindowWokenLateTicksEachTimerOnceAndDoesNotCatchUp) {
    timers.Start(FallTimer, TimerPeriodMs[FallTimer]);
    timers.Start(ClockTimer, TimerPeriodMs[ClockTimer]);
    timers.Start(RenderTimer, TimerPeriodMs[RenderTimer]);
    StallTo(1000 + 5000); // five seconds without a single wake-up
    EXPECT_EQ(ticks, (std::vector<std::string>{"1@5000", "5@5000", "6@5000"}));
    ticks.clear();
    // Then the periods go on from the late wake-up.
    RunTo(1000 + 5000 + 2 * TimerFloorMs);
    EXPECT_EQ(ticks, (std::vector<std::string>{"1@5010", "6@5010", "1@5020", "6@5020"}));
}

TEST_F(WakeUpRules, AWakeUpThatComesEarlyTicksNothingAndAimsAgain) {
    timers.Start(FallTimer, TimerPeriodMs[FallTimer]);
    nowMs = 1009;
    WakeNow();
    EXPECT_EQ(ticks, std::vector<std::string>{});
    EXPECT_EQ(wakeAtMs, 1010);
}

// Browser timeouts come a millisecond or so after the moment asked for. A timer whose
// ticks do something is then taken late at every wake-up while the idle ones are
// passed over; had it gone on from each late pass, the two arrows' timers would part,
// and with both held the figure would shake.
TEST(TickPasses, TimersStartedTogetherStayTogetherThoughEveryWakeUpComesLate) {
    World world;
    world.ComposeFrame();
    world.Key(KeyLeft, true);
    const auto runLate = [&](std::int64_t untilMs) {
        while (world.wakeAt && *world.wakeAt + 1 <= untilMs) {
            world.now = *world.wakeAt + 1;
            world.Wake();
        }
        world.now = untilMs;
    };
    runLate(205);
    world.Key(KeyRight, true);
    world.calls.clear();
    runLate(605);
    std::vector<std::string> places;
    for (const std::string& call : world.calls) {
        places.push_back(call.substr(call.find(": x ") + 4, 3));
    }
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places, std::vector<std::string>(places.size(), places.front()));
    EXPECT_EQ(world.Timers().DueMs(LeftTimer), world.Timers().DueMs(RightTimer));
}

// A window held up while ticks waited for its wake-up (a hidden page): they are late
// with it, and each timer ticks once, as late timers do.
TEST(TickPasses, AWakeUpThatComesLateTakesTheTicksThatWaitedAsLate) {
    World world;
    world.now = -7;
    world.Key(KeySpace, true);
    world.now = 0;
    world.state.drops[0] = {50, 100, 3, 1};
    world.ComposeFrame();
    world.Key(0, true);
    ASSERT_EQ(world.wakeAt, std::optional<std::int64_t>(10));
    world.now = 5000;
    world.Wake();
    // In id order, each once; each stands at the last moment of its grid.
    EXPECT_EQ(world.ticks,
              (std::vector<std::string>{"0@5000", "1@4993", "2@4993", "5@4993", "6@5000"}));
    EXPECT_EQ(world.state.drops[0].y, 103) << "one fall tick, however late";
    EXPECT_EQ(world.Timers().DueMs(FallTimer), 5003) << "on its grid";
}

} // namespace
} // namespace quarvel
