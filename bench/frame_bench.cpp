// One composition of a field with 100 active drops, beside the floor: only filling
// a buffer of the same size and copying it, which any composition must do.
#include <benchmark/benchmark.h>
#include <cstring>

#include "bench/playing_scene.h"
#include "field/frame.h"
#include "field/layout.h"
#include "field/sprites.h"

namespace quarvel {
namespace {

constexpr Pixel White = 0xffffffff;

GameState HundredDrops() {
    GameState state;
    state.running = 1;
    for (std::size_t slot = 0; slot < DropSlots; ++slot) {
        const auto i = static_cast<std::int32_t>(slot);
        state.drops[slot] = {1 + (i * 37) % SpawnRange, (i * 53) % LeaveLine, 1 + i % SpeedRange,
                             1};
    }
    return state;
}

void BM_ComposeFrame100Drops(benchmark::State& bench) {
    SpriteSet sprites;
    LoadSprites(sprites);
    BackBuffer buffer;
    GameState state = HundredDrops();
    for (auto _ : bench) {
        // Every drop moves, as on a fall tick, so that the whole field is redrawn.
        for (Drop& drop : state.drops) {
            drop.y = drop.y >= LeaveLine ? 0 : drop.y + 1;
        }
        benchmark::DoNotOptimize(ComposeFrame(buffer, FieldSize, White, state, sprites));
    }
}
BENCHMARK(BM_ComposeFrame100Drops);

// A fall tick as play has it: the few drops on the field move by their speeds and the
// player walks.
void BM_ComposeFramePlaying(benchmark::State& bench) {
    SpriteSet sprites;
    LoadSprites(sprites);
    BackBuffer buffer;
    GameState state = PlayingScene();
    for (auto _ : bench) {
        NextPlayingTick(state);
        benchmark::DoNotOptimize(ComposeFrame(buffer, FieldSize, White, state, sprites));
    }
}
BENCHMARK(BM_ComposeFramePlaying);

void BM_FillAndCopyFloor(benchmark::State& bench) {
    Image buffer(FieldWidth, FieldHeight);
    Image window(FieldWidth, FieldHeight);
    for (auto _ : bench) {
        buffer.Fill(White);
        std::memcpy(window.Bits(), buffer.Bits(), sizeof(Pixel) * FieldWidth * FieldHeight);
        benchmark::DoNotOptimize(window.Bits());
    }
}
BENCHMARK(BM_FillAndCopyFloor);

void BM_ComposeFrameUnchanged(benchmark::State& bench) {
    SpriteSet sprites;
    LoadSprites(sprites);
    BackBuffer buffer;
    const GameState state = HundredDrops();
    ComposeFrame(buffer, FieldSize, White, state, sprites);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(ComposeFrame(buffer, FieldSize, White, state, sprites));
    }
}
BENCHMARK(BM_ComposeFrameUnchanged);

} // namespace
} // namespace quarvel
