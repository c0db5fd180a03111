// Which moment the window wakes at: ticks that only change the state come late, in
// the pass of the next one that shows, and no timer loses a tick for it.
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
#include "core/tick_passes.h"
#include "field/frame.h"

namespace quarvel {
namespace {

// The game with its timers on a clock the test sets, as a window would run it: the
// host's calls are noted with the moment and the state they came in, and a frame
// counts as shown once composed. A render tick changes nothing while the window shows
// the scene the state calls for, as the window judges it: the figure's picture follows
// the held arrows and a hit as well as its place.
class World final : public GameHost {
public:
    GameState state;
    RandomSource random;
    TickScheduler timers;
    std::int64_t now = 0;
    std::vector<std::string> calls;

    World() {
        random.Seed(12345);
        StartPermanentTimers(*this);
    }

    bool ChangesNothing(const GameState& in, int id) const {
        switch (TickEffectOf(in, id)) {
        case TickEffect::Nothing:
            return true;
        case TickEffect::ComposeOnly:
            return Shows(in);
        case TickEffect::Some:
            break;
        }
        return false;
    }
    // Whether the latest frame shows the scene `in` calls for.
    bool Shows(const GameState& in) const { return composed_ && shown_ == SceneOf(in); }
    quarvel::ChangesNothing NowChangesNothing() {
        return [this](int id) { return ChangesNothing(state, id); };
    }
    std::function<void(int)> Deliver() {
        return [this](int id) { OnTick(state, *this, id); };
    }
    std::optional<std::int64_t> Plan() {
        return WakeUpMs(timers, state, random, now,
                        [this](const GameState& in, int id) { return ChangesNothing(in, id); });
    }
    void Key(int key, bool down) {
        if (down) {
            OnKeyDown(state, *this, key);
        } else {
            OnKeyUp(state, *this, key);
        }
    }

    void StartTimer(int id, int periodMs) override {
        timers.Start(id, periodMs, now);
        Note("start " + std::to_string(id));
    }
    void StopTimer(int id) override {
        timers.Stop(id);
        Note("stop " + std::to_string(id));
    }
    void ComposeFrame() override {
        shown_ = SceneOf(state);
        composed_ = true;
        Note("compose");
    }
    void RefreshStatus() override { Note("status"); }
    void ShowPauseOverlay() override { Note("show overlay"); }
    void HidePauseOverlay() override { Note("hide overlay"); }
    std::int32_t SaveBest(std::int32_t value) override {
        Note("save " + std::to_string(value));
        return value;
    }
    void ShowDeathNotice() override { Note("notice"); } // dismissed at once
    int Random() override { return random.Next(); }

private:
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

    Scene shown_{};
    bool composed_ = false;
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

// Woken at every millisecond: every tick delivered when it falls due; a key is taken
// before the ticks of its own millisecond. Answers the number of wake-ups that
// delivered anything.
int EveryTickInTime(const std::vector<KeyEvent>& keys, std::int64_t ms) {
    World world;
    std::size_t next = 0;
    int wakeUps = 0;
    for (world.now = 1; world.now <= ms; ++world.now) {
        for (; next < keys.size() && keys[next].atMs == world.now; ++next) {
            world.Key(keys[next].key, keys[next].down);
        }
        bool delivered = false;
        RunPass(world.timers, world.now, world.NowChangesNothing(), [&](int id) {
            delivered = true;
            OnTick(world.state, world, id);
        });
        wakeUps += delivered ? 1 : 0;
    }
    return wakeUps;
}

struct Planned {
    World world;
    int wakeUps = 0;
    // Between two fall ticks of one run of the timer.
    std::vector<std::int64_t> fallIntervals;
    // Keys whose change of the picture was left for later than the next render tick.
    std::vector<std::int64_t> keysShownLate;
};

// Woken only at the moments planned, as the window's timers are.
void PlayPlanned(const std::vector<KeyEvent>& keys, std::int64_t ms, Planned& out) {
    World& world = out.world;
    std::optional<std::int64_t> lastFall;
    std::optional<std::int64_t> aimed = world.Plan();
    std::size_t next = 0;
    for (;;) {
        const bool keyFirst = next < keys.size() && (!aimed || keys[next].atMs <= *aimed);
        const std::int64_t at = keyFirst ? keys[next].atMs : aimed.value_or(ms + 1);
        if (at > ms) {
            break;
        }
        world.now = at;
        PassOverIdle(world.timers, std::min(aimed.value_or(at), at), world.NowChangesNothing());
        if (keyFirst) {
            const bool started = world.state.running;
            world.Key(keys[next].key, keys[next].down);
            ++next;
            if (world.state.running != started || world.state.paused) {
                lastFall.reset(); // a new run of the fall timer, or none
            }
        } else {
            ++out.wakeUps;
            RunPass(world.timers, world.now, world.NowChangesNothing(), [&](int id) {
                if (id == FallTimer) {
                    if (lastFall) {
                        out.fallIntervals.push_back(world.now - *lastFall);
                    }
                    lastFall = world.now;
                }
                OnTick(world.state, world, id);
                if (!world.state.running) {
                    lastFall.reset();
                }
            });
        }
        aimed = world.Plan();
        // No tick turns a key's change of the figure's picture back: the next render
        // tick shows it, if nothing does before.
        const std::int64_t render = std::max(*world.timers.DueMs(RenderTimer), world.now);
        if (keyFirst && !world.Shows(world.state) && (!aimed || *aimed > render)) {
            out.keysShownLate.push_back(world.now);
        }
    }
}

TEST(TickPasses, WakingOnlyForWhatShowsLosesNoTickAndWakesFarLess) {
    constexpr std::int64_t Ms = 30'000;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const std::vector<KeyEvent> keys = RandomKeys(seed, Ms);
        Planned planned;
        PlayPlanned(keys, Ms, planned);
        const std::string calls = [&] {
            std::string all;
            for (const std::string& call : planned.world.calls) {
                all += call.substr(call.find(' ')) + "\n";
            }
            return all;
        }();
        EXPECT_NE(calls.find(" status:"), std::string::npos) << "drops passed and scored";
        EXPECT_NE(calls.find(" notice:"), std::string::npos) << "a drop hit";
        // A fall tick comes at most one period late, never two: none is lost.
        ASSERT_GT(planned.fallIntervals.size(), 500u);
        for (const std::int64_t interval : planned.fallIntervals) {
            ASSERT_GE(interval, 10);
            ASSERT_LT(interval, 20);
        }
        // Once the timers tick together, the fall ticks come every 10 ms with the frames.
        const auto exact =
            std::count(planned.fallIntervals.begin(), planned.fallIntervals.end(), 10);
        EXPECT_GT(double(exact), 0.95 * double(planned.fallIntervals.size()));
        EXPECT_EQ(planned.keysShownLate, std::vector<std::int64_t>{});
        const int inTime = EveryTickInTime(keys, Ms);
        EXPECT_LT(planned.wakeUps, inTime * 3 / 4) << planned.wakeUps << " of " << inTime;
    }
}

// A playing game at 0 ms with the fall tick due at 3 and the render tick at 10.
World PlayingWithOneDrop(Drop drop) {
    World world;
    world.Key(KeySpace, true);
    world.ComposeFrame(); // the scene so far is shown
    world.timers.Start(FallTimer, 10, -7);
    world.timers.Start(RenderTimer, 10, 0);
    world.state.drops[0] = drop;
    world.ComposeFrame();
    world.calls.clear();
    return world;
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
        World world = PlayingWithOneDrop(c.drop);
        world.state.playerX = c.playerX;
        world.ComposeFrame();
        world.calls.clear();
        world.state.leftHeld = c.leftHeld;
        EXPECT_EQ(world.Plan(), c.wakeAt);
        EXPECT_TRUE(world.calls.empty()) << "looking ahead calls nothing: " << world.calls[0];
    }
}

TEST(TickPasses, ALateTickGoesOnFromItsPassAndTheTimersTickTogether) {
    World world = PlayingWithOneDrop({50, 100, 3, 1});
    world.now = *world.Plan();
    std::vector<int> delivered;
    RunPass(world.timers, world.now, world.NowChangesNothing(), [&](int id) {
        delivered.push_back(id);
        OnTick(world.state, world, id);
    });
    EXPECT_EQ(delivered, (std::vector<int>{FallTimer, RenderTimer}));
    EXPECT_EQ(world.state.drops[0].y, 103);
    EXPECT_EQ(world.timers.DueMs(FallTimer), 20);
    EXPECT_EQ(world.timers.DueMs(RenderTimer), 20);
    EXPECT_EQ(world.Plan(), std::optional<std::int64_t>(20));
}

TEST(TickPasses, NoWakeUpWhileNoTickWouldDoAnything) {
    World world;
    world.ComposeFrame();
    world.timers.Stop(FrameTimer); // only the idle arrows and the unchanged render remain
    EXPECT_EQ(world.Plan(), std::nullopt);
    world.state.rightHeld = 1;
    // The step itself shows nothing; the render tick after it does.
    EXPECT_EQ(world.Plan(), std::optional<std::int64_t>(10));
}

// Where nothing would show before a tick is lost, or not within the passes looked at,
// the first tick that does anything is woken for, in time.
TEST(TickPasses, WithNothingToShowSoonTheFirstTickThatDoesAnythingComesInTime) {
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
        {"a second of the clock, with more idle moments than are looked at before the frame",
         false,
         {},
         {{ClockTimer, 5}, {FallTimer, 6}, {RenderTimer, 7}, {LeftTimer, 8}, {RightTimer, 9}},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        world.state.rightHeld = c.rightHeld;
        world.ComposeFrame();
        for (const int id : c.stopped) {
            world.timers.Stop(id);
        }
        for (const auto& [id, at] : c.dueAt) {
            const int period = std::max(TimerPeriodMs[std::size_t(id)], TimerFloorMs);
            world.timers.Start(id, period, at - period);
        }
        EXPECT_EQ(world.Plan(), std::optional<std::int64_t>(c.wakeAt));
    }
}

} // namespace
} // namespace quarvel
