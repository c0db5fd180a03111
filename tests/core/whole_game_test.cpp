// Whole games played on the virtual clock from a seed: keys are pressed and held as
// a player would, and the game's invariants are checked after every single tick.
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>

#include "core/controller.h"

#include "support/permanent_timers.h"
#include "support/virtual_clock.h"

namespace quarvel {
namespace {

using testing::VirtualClock;

using testing::NoticeKind;

// Plays games on a virtual clock and checks the state after each tick. The fixture owns the state
// and the clock that drives it; the clock's hook runs the checks, which note the first broken rule
// as text instead of failing at once. A test presses keys, runs the clock, reads the state and the
// clock's records, and compares that text with an empty string, without which a broken rule would
// go unreported. Time moves only when a test runs the clock, so a seed and its key sequence replay
// the same game.
class WholeGame {
public:
    explicit WholeGame(std::uint32_t seed, NoticeKind notice = NoticeKind::Modal)
        : clock(state, seed, notice) {
        // The hook holds this object's address, so a WholeGame must stay where it was built. It is
        // set in the body, when the members declared after the clock exist too, and before the
        // permanent timers start.
        clock.afterTick = [this] { Check(); };
        StartPermanentTimers(clock);
    }

    bool Dead() const { return state.dead == 1; }
    bool RunUntilDead(std::int64_t limitMs) {
        return clock.RunUntil([this] { return Dead(); }, limitMs);
    }

    // Must stay declared above the clock: members are constructed in declaration order, and the
    // clock's constructor is handed this state.
    GameState state;
    VirtualClock clock;
    // Empty as long as no rule has been broken. Only the first message is kept, with its virtual
    // time, since one broken rule tends to set off others on later ticks.
    std::string firstViolation;
    std::int64_t ticksChecked = 0;

private:
    void Fail(const std::string& what) {
        if (firstViolation.empty()) {
            std::ostringstream out;
            out << "at " << clock.NowMs() << " ms: " << what;
            firstViolation = out.str();
        }
    }

    // Runs after each tick, also those dispatched while a notice is open, so the rules must hold
    // between any two ticks and not just when a test stops the clock.
    void Check() {
        ++ticksChecked;
        const Phase phase = PhaseOf(state);
        if (state.paused && !state.running) {
            Fail("paused without running");
        }
        if (state.dead && state.running) {
            Fail("dead while running");
        }
        if (state.dead && (state.leftHeld || state.rightHeld)) {
            Fail("an arrow held while dead");
        }
        if (state.playerX < 0 || state.playerX > PlayerMaxX) {
            Fail("playerX " + std::to_string(state.playerX) + " outside 0..230");
        }
        // Steps are 3 wide, the start is 110 and the edges are 0 and 230, so only remainders 0 and
        // 2 occur. Going left, 110 reaches 2 and clamps to 0; going right from 0, 228 clamps to
        // 230, which is 2 modulo 3 again. A remainder of 1 means a step of another size or a
        // missed clamp.
        if (state.playerX % 3 == 1) {
            Fail("playerX " + std::to_string(state.playerX) + " is 1 modulo 3");
        }
        if (state.frame < 0 || state.frame >= FrameCount) {
            Fail("frame out of range");
        }
        // The drop whose hit opened the notice is retired only once it is dismissed.
        const std::int32_t lowestY = clock.NoticeOpen() ? LeaveLine + 6 : LeaveLine;
        for (const Drop& drop : state.drops) {
            // Only active slots are checked. The bounds are inclusive: x and speed start at 1,
            // while y starts at 0 because a drop spawns there.
            if (drop.active && (drop.x < 1 || drop.x > SpawnRange || drop.speed < 1 ||
                                drop.speed > SpeedRange || drop.y < 0 || drop.y > lowestY)) {
                Fail("active drop out of range: x " + std::to_string(drop.x) + " y " +
                     std::to_string(drop.y) + " speed " + std::to_string(drop.speed));
            }
        }
        // Compares with the period the timer really runs at, after the scheduler's floor, not the
        // one asked for. A stopped timer reports a period of 0 and so fails here too.
        for (const testing::PermanentTimer& timer : testing::PermanentTimers) {
            if (clock.Timers().PeriodMs(timer.id) != timer.runsMs) {
                Fail("permanent timer " + std::to_string(timer.id) + " not running at its period");
            }
        }
        // Comparing the two booleans catches both faults: a play timer missing during play, and
        // one left running before the start, in a pause or after a hit.
        for (const int id : {FallTimer, SpawnTimer, ClockTimer}) {
            if (clock.Timers().IsActive(id) != (phase == Phase::Playing)) {
                Fail("play timer " + std::to_string(id) + " disagrees with the phase");
            }
        }
        if (clock.Timers().IsActive(BlinkTimer) != (phase == Phase::Paused)) {
            Fail("blink timer disagrees with the phase");
        }
        // Checked in one direction only, because the overlay blinks and is rightly hidden for part
        // of a pause.
        if (clock.overlayShown && phase != Phase::Paused) {
            Fail("pause overlay shown outside a pause");
        }
    }
};

// A seed whose first game, with the player standing at the start, lasts at least
// `ms`: timing tests need a game that is not cut short by a hit.
std::uint32_t SeedThatSurvives(std::int64_t ms) {
    // Tries seeds in order with a fresh game each, so the answer is the same on every run. It
    // vouches only for a player who stands still and does not pause; a test that does otherwise
    // has to check again that the game is alive.
    for (std::uint32_t seed = 1; seed < 100000; ++seed) {
        WholeGame game(seed);
        game.clock.Press(KeySpace);
        if (!game.RunUntilDead(ms)) {
            return seed;
        }
    }
    // ADD_FAILURE rather than a fatal assertion, which needs a function returning void. The
    // calling test is marked as failed but goes on with seed 0.
    ADD_FAILURE() << "no seed survives " << ms << " ms";
    return 0;
}

TEST(WholeGame, SeededGameScoresReachesOverAndSaysSoOncePerHit) {
    for (const std::uint32_t seed : {1u, 2u, 7u, 42u, 1234567u, 0xDEADBEEFu}) {
        WholeGame game(seed);
        game.clock.Press(KeySpace);
        game.clock.Run(700);
        game.clock.Press(KeyLeft);
        game.clock.Run(150);
        game.clock.Release(KeyLeft);
        ASSERT_TRUE(game.RunUntilDead(120000)) << "seed " << seed;

        EXPECT_EQ(PhaseOf(game.state), Phase::Over);
        EXPECT_GE(game.clock.notices, 1);
        // One hit or more may be reported before the game settles, so the number of saves is tied
        // to the number of notices and not to 1.
        EXPECT_EQ(game.clock.savedBest.size(), static_cast<std::size_t>(game.clock.notices));
        for (const std::int32_t saved : game.clock.savedBest) {
            EXPECT_EQ(saved, game.state.best);
        }
        EXPECT_EQ(game.state.best, game.state.score) << "best started at 0";
        EXPECT_EQ(game.firstViolation, "") << "seed " << seed;
    }
}

TEST(WholeGame, SomeSeededGamesScoreAndRaiseBest) {
    int scored = 0;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        WholeGame game(seed);
        // Starting from a best of 2 separates the two outcomes: a score of 3 must raise and save
        // it, while a score of 2 only equals it and must leave it alone.
        game.state.best = 2;
        game.clock.Press(KeySpace);
        ASSERT_TRUE(game.RunUntilDead(120000));
        if (game.state.score > 2) {
            ++scored;
            EXPECT_EQ(game.state.best, game.state.score);
            EXPECT_EQ(game.clock.savedBest.back(), game.state.score);
        } else {
            EXPECT_EQ(game.state.best, 2);
        }
    }
    // Makes sure the branch for a raised best has really been taken; with no game scoring above 2
    // the loop would pass without testing it.
    EXPECT_GE(scored, 5);
}

TEST(WholeGame, SpaceAfterAHitStartsAFreshGameWithTheOldDropsGone) {
    WholeGame game(42);
    game.clock.Press(KeySpace);
    // Right is never released by the test, so finding it released later proves that the hit did
    // it.
    game.clock.Press(KeyRight);
    game.clock.Run(200);
    ASSERT_TRUE(game.RunUntilDead(120000));
    const std::int32_t hitAt = game.state.playerX;
    const DropTable frozen = game.state.drops;

    // The permanent timers go on ticking through these three seconds, so this shows that their
    // ticks leave the player and the drops alone after a hit.
    game.clock.Run(3000);
    for (std::size_t i = 0; i < DropSlots; ++i) {
        EXPECT_EQ(game.state.drops[i].y, frozen[i].y) << "frozen drops stay put";
        EXPECT_EQ(game.state.drops[i].active, frozen[i].active);
    }
    EXPECT_EQ(game.state.playerX, hitAt);
    EXPECT_EQ(game.state.rightHeld, 0) << "the hit released the arrow";

    // The best is the one value here that must outlive the restart; position, score, seconds and
    // drops all go back to their starting values.
    const std::int32_t best = game.state.best;
    game.clock.Press(KeySpace);
    EXPECT_EQ(PhaseOf(game.state), Phase::Playing);
    EXPECT_EQ(game.state.playerX, PlayerStartX);
    EXPECT_EQ(game.state.score, 0);
    EXPECT_EQ(game.state.seconds, 0);
    EXPECT_EQ(game.state.best, best);
    for (const Drop& drop : game.state.drops) {
        EXPECT_EQ(drop.active, 0);
    }
    EXPECT_EQ(game.firstViolation, "");
}

TEST(WholeGame, DuringTheNoticeFramesKeepComingButNothingMovesAndKeysAreTaken) {
    WholeGame game(7);
    int composedDuringNotice = 0;
    bool dropsStayedPut = true;
    std::vector<Phase> phasesAfterKeys;
    // Called while the notice is still open, so the snapshots are taken after the hit, and the
    // nested Run below dispatches ticks before the notice is dismissed.
    game.clock.whileNoticeOpen = [&](VirtualClock& clock) {
        const DropTable atNotice = game.state.drops;
        const std::int32_t playerAtNotice = game.state.playerX;
        const int composesBefore = clock.composes;
        clock.Press(KeySpace);
        phasesAfterKeys.push_back(PhaseOf(game.state));
        clock.Release(KeySpace);
        clock.Press(KeyLeft);
        // Uses Playing as a marker for "Left was taken". Had the press registered, the list would
        // hold Playing instead of the expected Over.
        phasesAfterKeys.push_back(game.state.leftHeld ? Phase::Playing : PhaseOf(game.state));
        clock.Run(1000);
        composedDuringNotice = clock.composes - composesBefore;
        for (std::size_t i = 0; i < DropSlots; ++i) {
            // Folded into the flag rather than assigned, so one moved drop in any notice keeps it
            // false to the end.
            dropsStayedPut = dropsStayedPut && game.state.drops[i].y == atNotice[i].y &&
                             game.state.drops[i].active == atNotice[i].active;
        }
        dropsStayedPut = dropsStayedPut && game.state.playerX == playerAtNotice;
    };
    game.clock.Press(KeySpace);
    game.clock.Press(KeyRight);
    ASSERT_TRUE(game.RunUntilDead(120000));
    // Exactly two entries also means that a single notice opened in this game.
    EXPECT_EQ(phasesAfterKeys, (std::vector<Phase>{Phase::Over, Phase::Over}))
        << "neither Space nor Left reached the game while the notice was open";
    EXPECT_GE(composedDuringNotice, 100) << "about one frame per 10 ms";
    EXPECT_TRUE(dropsStayedPut);
    EXPECT_EQ(PhaseOf(game.state), Phase::Over) << "the dismissing key did not start a game";
    EXPECT_EQ(game.state.leftHeld, 0);
    EXPECT_EQ(game.firstViolation, "");
}

TEST(WholeGame, BothArrowsHeldStandStillButForClamping) {
    struct Case {
        std::int32_t from;
        std::int32_t settlesAt;
    };
    // Both timers fall due in the same millisecond and Left ticks first. From 0, Left clamps at 0
    // and Right then moves to 3, and each later pair goes 3, 0, 3. From 230 the pair goes 227,
    // 230, so the player stays at the edge.
    const Case cases[] = {{PlayerStartX, PlayerStartX}, {0, 3}, {3, 3}, {PlayerMaxX, PlayerMaxX}};
    for (const Case& c : cases) {
        WholeGame game(1);
        game.state.playerX = c.from;
        game.clock.Press(KeyLeft);
        game.clock.Press(KeyRight);
        for (int ms = 0; ms < 2000; ++ms) {
            game.clock.Run(1);
            // The first steps come 10 ms after the presses. From then on each millisecond is
            // checked, so a position left halfway through a pair would show up.
            if (ms >= 10) {
                ASSERT_EQ(game.state.playerX, c.settlesAt) << "from " << c.from << " at " << ms;
            }
        }
        EXPECT_EQ(game.firstViolation, "");
    }
}

TEST(WholeGame, HeldLeftWalksThreePerTenMillisecondsToTheEdge) {
    WholeGame game(1);
    // No Space first: the arrows move the player even before a game has started.
    game.clock.Press(KeyLeft);
    game.clock.Run(100);
    EXPECT_EQ(game.state.playerX, PlayerStartX - 10 * PlayerStep) << "ten ticks of 10 ms";
    // 26 more steps take 80 down to 2. The next step would give -1 and is clamped to 0.
    game.clock.Run(260);
    EXPECT_EQ(game.state.playerX, 2);
    game.clock.Run(10);
    EXPECT_EQ(game.state.playerX, 0);
    game.clock.Run(500);
    EXPECT_EQ(game.state.playerX, 0);
    game.clock.Release(KeyLeft);
    game.clock.Press(KeyRight);
    game.clock.Run(2000);
    EXPECT_EQ(game.state.playerX, PlayerMaxX);
    EXPECT_EQ(game.firstViolation, "");
}

TEST(WholeGame, PauseStopsTheClockBlinksTheOverlayAndResumeHidesIt) {
    WholeGame game(SeedThatSurvives(5000));
    game.clock.Press(KeySpace);
    // One clock tick at 1000 ms and 500 ms built up towards the second, which the pause must
    // discard.
    game.clock.Run(1500);
    ASSERT_FALSE(game.Dead());
    ASSERT_EQ(game.state.seconds, 1);
    game.clock.Press(KeySpace);
    const DropTable atPause = game.state.drops;

    std::vector<bool> shown;
    // Samples just before and right at each blink. The overlay turns on at 1000 ms, off at 2000
    // and on at 3000; an odd number of seconds leaves it shown, so the resume has something to
    // hide.
    for (int second = 0; second < 3; ++second) {
        game.clock.Run(999);
        shown.push_back(game.clock.overlayShown);
        game.clock.Run(1);
        shown.push_back(game.clock.overlayShown);
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, true, true, false, false, true}));
    EXPECT_EQ(game.state.seconds, 1);
    for (std::size_t i = 0; i < DropSlots; ++i) {
        EXPECT_EQ(game.state.drops[i].y, atPause[i].y);
    }

    game.clock.Press(KeySpace);
    EXPECT_FALSE(game.clock.overlayShown) << "resume hides the overlay the last blink showed";
    game.clock.Run(999);
    EXPECT_EQ(game.state.seconds, 1) << "the half second before the pause is dropped";
    game.clock.Run(1);
    ASSERT_FALSE(game.Dead());
    EXPECT_EQ(game.state.seconds, 2);
    EXPECT_EQ(game.firstViolation, "");
}

TEST(WholeGame, FirstDropComesOneSpawnPeriodAfterSpace) {
    WholeGame game(3);
    // Starts the game at 55 ms, so the first drop is due at 255 and not at 200. A spawn timer
    // counting from the clock's zero would draw too early and fail.
    game.clock.Run(55);
    game.clock.Press(KeySpace);
    game.clock.Run(199);
    EXPECT_EQ(game.clock.randomDraws, 0);
    game.clock.Run(1);
    EXPECT_EQ(game.clock.randomDraws, 2);
    EXPECT_EQ(game.state.drops[0].active, 1);
    // The fall timer has a lower id than the spawn timer, and timers due together tick in id
    // order, so the new drop has not fallen yet.
    EXPECT_EQ(game.state.drops[0].y, 0) << "spawned after this millisecond's fall step";
}

TEST(WholeGame, HoldingSpaceTogglesPauseOnEveryRepeat) {
    WholeGame game(SeedThatSurvives(2000));
    game.clock.Press(KeySpace);
    std::vector<Phase> phases;
    // A held key arrives as repeated presses with no release between them, and each one counts as
    // a new press. The whole run lasts 132 ms, shorter than one spawn period, so no hit can
    // interfere.
    for (int repeat = 0; repeat < 4; ++repeat) {
        game.clock.Run(33);
        game.clock.Press(KeySpace);
        phases.push_back(PhaseOf(game.state));
    }
    EXPECT_EQ(phases,
              (std::vector<Phase>{Phase::Paused, Phase::Playing, Phase::Paused, Phase::Playing}));
}

// Many games from many seeds with a seeded player who holds, releases, pauses and
// restarts at random moments; every tick must keep the invariants.
TEST(WholeGame, RandomPlayKeepsEveryInvariantOnEveryTick) {
    for (std::uint32_t seed = 100; seed < 130; ++seed) {
        WholeGame game(seed);
        // The player's choices come from a generator of their own, seeded like the game, so the
        // seed in a failure message is enough to replay it.
        std::mt19937 player(seed);
        std::uniform_int_distribution<int> action(0, 9);
        std::uniform_int_distribution<int> wait(1, 400);
        int hits = 0;
        game.clock.whileNoticeOpen = [&](VirtualClock& clock) {
            ++hits;
            // Lets a random stretch of ticks run under the open notice, so the invariants are
            // checked there as well.
            clock.Run(wait(player));
        };
        for (int step = 0; step < 300; ++step) {
            switch (action(player)) {
            case 0:
            case 1:
                game.clock.Press(KeySpace);
                break;
            case 2:
            case 3:
                game.clock.Press(KeyLeft);
                break;
            case 4:
                game.clock.Release(KeyLeft);
                break;
            case 5:
            case 6:
                game.clock.Press(KeyRight);
                break;
            case 7:
                game.clock.Release(KeyRight);
                break;
            default:
                game.clock.Press('A'); // a key the game does not know
                break;
            }
            game.clock.Run(wait(player));
        }
        ASSERT_EQ(game.firstViolation, "") << "seed " << seed;
        // Guards against an empty pass: 300 waits averaging about 200 ms give some 60,000 ms of
        // play, so far fewer checks would mean that the hook was not running.
        EXPECT_GT(game.ticksChecked, 10000);
        EXPECT_EQ(static_cast<int>(game.clock.savedBest.size()), hits);
    }
}

// The browser's notice cannot block: the fall pass stops after the hit and resumes
// when the notice closes. Over whole seeded games, with hits, pauses, restarts and
// every timer, it makes exactly the calls of the modal notice, in the same order.
TEST(WholeGame, ResumedFallPassMakesTheSameCallsAsTheModalNotice) {
    for (std::uint32_t seed = 200; seed < 215; ++seed) {
        std::vector<testing::Call> modalCalls;
        std::vector<testing::Call> resumedCalls;
        GameState modalEnd;
        GameState resumedEnd;
        for (const NoticeKind notice : {NoticeKind::Modal, NoticeKind::Resumed}) {
            WholeGame game(seed, notice);
            // Recording begins only after construction, for both kinds alike, so the lists start
            // at the same point.
            game.clock.calls = notice == NoticeKind::Modal ? &modalCalls : &resumedCalls;
            std::mt19937 player(seed);
            std::uniform_int_distribution<int> action(0, 5);
            std::uniform_int_distribution<int> wait(1, 700);
            // The hook draws from the same generator as the main loop. Both runs therefore see the
            // same keys and waits only while their notices open at the same points; a single
            // difference shifts all that follows and shows up in the lists.
            game.clock.whileNoticeOpen = [&](VirtualClock& clock) { clock.Run(wait(player)); };
            for (int step = 0; step < 120; ++step) {
                const int key = std::array<int, 6>{KeySpace, KeySpace, KeyLeft,
                                                   KeyRight, KeyLeft,  KeyRight}[std::size_t(
                    action(player))];
                // Each third step releases a key instead of pressing one. The key is drawn afresh,
                // so it may not be held at all, and a release without a press is covered too.
                if (step % 3 == 2) {
                    game.clock.Release(key);
                } else {
                    game.clock.Press(key);
                }
                game.clock.Run(wait(player));
            }
            EXPECT_EQ(game.firstViolation, "") << "seed " << seed;
            (notice == NoticeKind::Modal ? modalEnd : resumedEnd) = game.state;
        }
        // Without a hit the two kinds of notice would have nothing to differ in, so a seed that
        // never hits fails instead of passing for nothing.
        ASSERT_GT(std::count(modalCalls.begin(), modalCalls.end(), testing::ShowDeathNoticeCall), 0)
            << "seed " << seed << " never hits";
        ASSERT_EQ(modalCalls, resumedCalls) << "seed " << seed;
        // Equal calls do not prove equal states, so the end states, copied out before each game is
        // destroyed, are compared as well.
        EXPECT_EQ(modalEnd.score, resumedEnd.score);
        EXPECT_EQ(modalEnd.best, resumedEnd.best);
        for (std::size_t i = 0; i < DropSlots; ++i) {
            EXPECT_EQ(modalEnd.drops[i].y, resumedEnd.drops[i].y) << i;
            EXPECT_EQ(modalEnd.drops[i].active, resumedEnd.drops[i].active) << i;
        }
    }
}

} // namespace
} // namespace quarvel
