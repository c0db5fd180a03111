// One composition of a field with 100 active drops, beside the floor: only filling
// a buffer of the same size and copying it, which any composition must do.
#include <benchmark/benchmark.h>
#include <cstring>

#include <QImage>

#include "field/frame.h"
#include "field/sprites.h"

namespace quarvel {
namespace {

constexpr QSize Client(244, 375);
constexpr QRgb White = 0xffffffff;

GameState HundredDrops() {
    GameState state;
    state.running = 1;
    for (std::size_t slot = 0; slot < DropSlots; ++slot) {
        const auto i = static_cast<std::int32_t>(slot);
        state.drops[slot] = {1 + (i * 37) % 220, (i * 53) % 320, 1 + i % 6, 1};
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
            drop.y = drop.y >= 320 ? 0 : drop.y + 1;
        }
        benchmark::DoNotOptimize(ComposeFrame(buffer, Client, White, state, sprites));
    }
}
BENCHMARK(BM_ComposeFrame100Drops);

void BM_FillAndCopyFloor(benchmark::State& bench) {
    QImage buffer(Client, QImage::Format_RGB32);
    QImage window(Client, QImage::Format_RGB32);
    for (auto _ : bench) {
        buffer.fill(White);
        std::memcpy(window.bits(), buffer.constBits(), std::size_t(buffer.sizeInBytes()));
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(BM_FillAndCopyFloor);

void BM_ComposeFrameUnchanged(benchmark::State& bench) {
    SpriteSet sprites;
    LoadSprites(sprites);
    BackBuffer buffer;
    const GameState state = HundredDrops();
    ComposeFrame(buffer, Client, White, state, sprites);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(ComposeFrame(buffer, Client, White, state, sprites));
    }
}
BENCHMARK(BM_ComposeFrameUnchanged);

} // namespace
} // namespace quarvel
