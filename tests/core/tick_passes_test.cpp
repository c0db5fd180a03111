// Which ticks wait for the next one that shows, and that the game goes through the
// same states and calls when only those that show wake it.
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/controller.h"
#include "core/tick_passes.h"

namespace quarvel {
namespace {

bool SameScene(const GameState& a, const GameState& b) {
    if (a.playerX != b.playerX || a.frame != b.frame || a.dead != b.dead) {
        return false;
    }
    for (std::size_t slot = 0; slot < DropSlots; ++slot) {
        const Drop& p = a.drops[slot];
        const Drop& q = b.drops[slot];
        if (p.active != q.active || (p.active && (p.x != q.x || p.y != q.y))) {
            return false;
        }
    }
    return true;
}

// The game with its timers on a clock the test sets, as a window would run it: the
// host's calls are noted with the moment and the state they came in, and a frame
// counts as shown once composed.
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
            return composed_ && SameScene(shown_, in);
        case TickEffect::Some:
            break;
        }
        return false;
    }
    quarvel::ChangesNothing NowChangesNothing() {
        return [this](int id) { return ChangesNothing(state, id); };
    }
    std::function<void(int)> Deliver() {
        return [this](int id) { OnTick(state, *this, id); };
    }
    std::optional<std::int64_t> Plan() {
        return FirstShowingPassMs(timers, state, random, now, [this](const GameState& in, int id) {
            return ChangesNothing(in, id);
        });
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
        shown_ = state;
        composed_ = true;
        Note("compose");
    }
    void RefreshStatus() override { Note("status"); }
    void ShowPauseOverlay() override { Note("show overlay"); }
    void HidePauseOverlay() override { Note("hide overlay"); }
    void SaveBest(std::int32_t value) override { Note("save " + std::to_string(value)); }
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

    GameState shown_;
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
// before the ticks of its own millisecond.
std::vector<std::string> EveryTickInTime(const std::vector<KeyEvent>& keys, std::int64_t ms,
                                         int* wakeUps) {
    World world;
    std::size_t next = 0;
    *wakeUps = 0;
    for (world.now = 1; world.now <= ms; ++world.now) {
        for (; next < keys.size() && keys[next].atMs == world.now; ++next) {
            world.Key(keys[next].key, keys[next].down);
        }
        bool delivered = false;
        RunPass(world.timers, world.now, world.NowChangesNothing(), [&](int id) {
            delivered = true;
            OnTick(world.state, world, id);
        });
        *wakeUps += delivered ? 1 : 0;
    }
    return world.calls;
}

// Woken only at the planned moments, as the window's timers do: the ticks that waited
// are delivered at the wake-up or before a key, each in the pass it would have had.
std::vector<std::string> OnlyWhatShows(const std::vector<KeyEvent>& keys, std::int64_t ms,
                                       int* wakeUps) {
    World world;
    std::optional<std::int64_t> aimed = world.Plan();
    std::size_t next = 0;
    *wakeUps = 0;
    for (;;) {
        const bool keyFirst = next < keys.size() && (!aimed || keys[next].atMs <= *aimed);
        const std::int64_t at = keyFirst ? keys[next].atMs : aimed.value_or(ms + 1);
        if (at > ms) {
            break;
        }
        world.now = at;
        CatchUp(world.timers, aimed, world.now, world.NowChangesNothing(), world.Deliver());
        if (keyFirst) {
            world.Key(keys[next].key, keys[next].down);
            ++next;
        } else {
            ++*wakeUps;
            RunPass(world.timers, world.now, world.NowChangesNothing(), world.Deliver());
        }
        aimed = world.Plan();
    }
    return world.calls;
}

TEST(TickPasses, WakingOnlyForWhatShowsPlaysTheSameGameWithFewerWakeUps) {
    constexpr std::int64_t Ms = 30'000;
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const std::vector<KeyEvent> keys = RandomKeys(seed, Ms);
        int wakeUpsInTime = 0;
        const std::vector<std::string> inTime = EveryTickInTime(keys, Ms, &wakeUpsInTime);
        int wakeUps = 0;
        const std::vector<std::string> planned = OnlyWhatShows(keys, Ms, &wakeUps);
        ASSERT_GT(inTime.size(), 1000u) << "a game of some length, with hits and scores";
        ASSERT_EQ(planned.size(), inTime.size());
        for (std::size_t i = 0; i < inTime.size(); ++i) {
            ASSERT_EQ(planned[i], inTime[i]) << "call " << i;
        }
        // Each wake-up shows something: never more of them than calls; and the falls,
        // new drops, clock and arrow steps between frames no longer wake.
        EXPECT_LE(std::size_t(wakeUps), planned.size());
        EXPECT_LT(wakeUps, wakeUpsInTime * 3 / 4) << wakeUps << " of " << wakeUpsInTime;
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

TEST(TickPasses, ATickThatOnlyChangesTheStateWaitsForTheNextThatShows) {
    struct Case {
        const char* what;
        Drop drop;
        bool leftHeld;
        std::optional<std::int64_t> wakeAt;
    };
    const Case cases[] = {
        {"a falling drop shows at the next frame", {50, 100, 3, 1}, false, 10},
        {"a drop leaving the field scores at once", {50, LeaveLine - 1, 3, 1}, false, 3},
        {"a drop touching the player ends the game at once",
         {PlayerStartX, HitLine - 1, 3, 1},
         false,
         3},
        {"a held arrow's step shows at the next frame", {50, 100, 3, 1}, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world = PlayingWithOneDrop(c.drop);
        world.state.leftHeld = c.leftHeld;
        EXPECT_EQ(world.Plan(), c.wakeAt);
        EXPECT_TRUE(world.calls.empty()) << "looking ahead calls nothing: " << world.calls[0];
    }
}

TEST(TickPasses, TheTicksThatWaitedAreDeliveredInTheirOwnPassesAsIfInTime) {
    World world = PlayingWithOneDrop({50, 100, 3, 1});
    world.state.leftHeld = 1;
    world.timers.Start(LeftTimer, 1, -5); // due at 5, after the fall tick at 3
    std::vector<std::string> order;
    world.now = 10;
    RunPassesBefore(world.timers, 10, world.NowChangesNothing(), [&](int id) {
        order.push_back(std::to_string(id) + " at y " + std::to_string(world.state.drops[0].y) +
                        " x " + std::to_string(world.state.playerX));
        OnTick(world.state, world, id);
    });
    EXPECT_EQ(order, (std::vector<std::string>{"1 at y 100 x 110", "3 at y 103 x 110"}));
    EXPECT_EQ(world.timers.DueMs(FallTimer), 13);
    EXPECT_EQ(world.timers.DueMs(LeftTimer), 15);
    EXPECT_EQ(world.timers.DueMs(RenderTimer), 10) << "not before 10: left for the wake-up";
    EXPECT_EQ(world.timers.DueMs(RightTimer).value_or(0) % 10, 0) << "passed over on its grid";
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

} // namespace
} // namespace quarvel
