// The set-up's order, what it keeps of the steps' answers, and the steps a front end
// leaves out.
#include <gtest/gtest.h>
#include <vector>

#include "core/set_up.h"

#include "support/permanent_timers.h"
#include "support/recording_host.h"

namespace quarvel {
namespace {

using testing::Call;

// Runs SetUpGame with steps that write their names into the recording host's call list, so the
// steps and the timer starts form one sequence whose order can be compared. Fixture owns the
// state, the generator and the host for one test, and Then adds the expected permanent timer
// starts after a list of step names.
struct Fixture {
    GameState state;
    RandomSource random;
    // The steps note themselves among the host's calls.
    testing::RecordingHost host;

    SetUpSteps All() {
        // The steps hold copies of note, and note holds this, so they must not be run after the
        // Fixture is gone.
        const auto note = [this](const char* step) { host.calls.push_back({step}); };
        return {
            [=] { note("music"); },
            [=] {
                note("best");
                return 42;
            },
            [=] { note("overlay"); },
            [=] {
                note("seed");
                return 1u;
            },
            [=] { note("sprites"); },
            [=] { note("status bar"); },
        };
    }
};

std::vector<Call> Then(std::vector<Call> steps) {
    const std::vector<Call> timers = testing::PermanentTimerStarts();
    steps.insert(steps.end(), timers.begin(), timers.end());
    return steps;
}

TEST(SetUpGame, RunsTheStepsInOrderAndStartsThePermanentTimersLast) {
    Fixture f;
    SetUpGame(f.state, f.random, f.host, f.All());
    EXPECT_EQ(f.host.calls,
              Then({{"music"}, {"best"}, {"overlay"}, {"seed"}, {"sprites"}, {"status bar"}}));
    EXPECT_EQ(f.state.best, 42);
    // From state 1 the first value is (214013 + 2531011) >> 16 = 41, so the seed step's answer
    // reached the generator.
    EXPECT_EQ(f.random.Next(), 41) << "seeded with 1";
    EXPECT_EQ(PhaseOf(f.state), Phase::Idle);
}

TEST(SetUpGame, PassesOverTheStepsAFrontEndLeavesEmpty) {
    Fixture f;
    SetUpSteps steps = f.All();
    steps.startMusic = nullptr;
    steps.createStatusBar = nullptr;
    SetUpGame(f.state, f.random, f.host, steps);
    EXPECT_EQ(f.host.calls, Then({{"best"}, {"overlay"}, {"seed"}, {"sprites"}}));
}

} // namespace
} // namespace quarvel
