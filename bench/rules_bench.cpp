// The cost of the rules: one fall step and one spawn over a full table, the look
// ahead that picks the window's next wake-up, and whole minutes of simulated play on
// the virtual clock per second of CPU.
#include <benchmark/benchmark.h>

#include "core/controller.h"
#include "core/drops.h"
#include "core/tick_passes.h"

#include "support/virtual_clock.h"

namespace quarvel {
namespace {

class NullHost final : public GameHost {
public:
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    void ComposeFrame() override {}
    void RefreshStatus() override {}
    void ShowPauseOverlay() override {}
    void HidePauseOverlay() override {}
    std::int32_t SaveBest(std::int32_t value) override { return value; }
    void ShowDeathNotice() override {}
    int Random() override { return random.Next(); }
    RandomSource random;
};

GameState FullTableLeftOfThePlayer() {
    GameState state;
    state.running = 1;
    for (Drop& drop : state.drops) {
        drop = {1, 0, 1, 1};
    }
    return state;
}

void BM_FallStepFullTable(benchmark::State& bench) {
    GameState state = FullTableLeftOfThePlayer();
    NullHost host;
    for (auto _ : bench) {
        FallStep(state, host);
        if (state.drops[0].y >= HitLine) {
            for (Drop& drop : state.drops) {
                drop.y = 0;
            }
        }
        benchmark::DoNotOptimize(state.drops);
    }
}
BENCHMARK(BM_FallStepFullTable);

void BM_SpawnDropFullTable(benchmark::State& bench) {
    GameState state = FullTableLeftOfThePlayer();
    NullHost host;
    for (auto _ : bench) {
        SpawnDrop(state, host);
        benchmark::DoNotOptimize(state.drops);
    }
}
BENCHMARK(BM_SpawnDropFullTable);

// The window's look-ahead in play: the fall tick due 3 ms before the frame's, ten
// drops falling; it plays the passes up to the frame's on copies.
void BM_WakeUpMsInPlay(benchmark::State& bench) {
    GameState state;
    NullHost host;
    TickScheduler timers;
    state.running = 1;
    for (std::size_t slot = 0; slot < 10; ++slot) {
        state.drops[slot] = {int(20 * slot), 100, 3, 1};
    }
    for (const int id : {FrameTimer, LeftTimer, RightTimer, RenderTimer}) {
        timers.Start(id, TimerPeriodMs[std::size_t(id)], 0);
    }
    for (const int id : {FallTimer, SpawnTimer, ClockTimer}) {
        timers.Start(id, TimerPeriodMs[std::size_t(id)], -7);
    }
    // The frame shows the drops where they are: a render tick changes nothing until
    // one has moved.
    const ChangesNothingIn changesNothing = [&](const GameState& in, int id) {
        const TickEffect effect = TickEffectOf(in, id);
        return effect == TickEffect::Nothing ||
               (effect == TickEffect::ComposeOnly && in.drops[0].y == state.drops[0].y);
    };
    for (auto _ : bench) {
        benchmark::DoNotOptimize(WakeUpMs(timers, state, host.random, 1, changesNothing));
    }
}
BENCHMARK(BM_WakeUpMsInPlay);

// A player who starts a new game whenever the last one ended, dismissing the notice
// at once; every tick of every timer runs as in the window.
void BM_SimulatedMinutesOfPlay(benchmark::State& bench) {
    GameState state;
    testing::VirtualClock clock(state, 20261222);
    clock.whileNoticeOpen = [](testing::VirtualClock&) {};
    StartPermanentTimers(clock);
    for (auto _ : bench) {
        for (int second = 0; second < 60; ++second) {
            if (!state.running) {
                clock.Press(KeySpace);
            }
            clock.Run(1000);
        }
        benchmark::DoNotOptimize(state);
    }
    bench.counters["sim_minutes"] =
        benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulatedMinutesOfPlay)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quarvel
