// The region a playing frame sends to the screen: built in one sweep down its places,
// beside a union per place.
#include <benchmark/benchmark.h>
#include <vector>

#include <QRegion>

#include "bench/playing_scene.h"
#include "field/frame.h"
#include "field/layout.h"
#include "field/sprites.h"
#include "qt/paint_frame.h"

namespace quarvel {
namespace {

// The redrawn places of a run of fall ticks as play has them.
std::vector<RedrawnPlaces> PlayingFrames() {
    SpriteSet sprites;
    LoadSprites(sprites);
    BackBuffer buffer;
    GameState state = PlayingScene();
    std::vector<RedrawnPlaces> frames;
    for (int tick = 0; tick < 256; ++tick) {
        NextPlayingTick(state);
        ComposeFrame(buffer, FieldSize, 0xffffffffu, state, sprites);
        frames.push_back(buffer.redrawn);
    }
    ReleaseSprites(sprites);
    return frames;
}

void BM_RegionOfPlayingFrame(benchmark::State& bench) {
    const std::vector<RedrawnPlaces> frames = PlayingFrames();
    std::size_t next = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(RegionOf(frames[next]));
        next = (next + 1) % frames.size();
    }
    // What a frame sends: the rectangles (a request each to the X server) and pixels.
    double rects = 0;
    double pixels = 0;
    for (const RedrawnPlaces& places : frames) {
        const QRegion region = RegionOf(places);
        rects += region.rectCount();
        for (const QRect& rect : region) {
            pixels += double(rect.width()) * rect.height();
        }
    }
    bench.counters["rects"] = rects / double(frames.size());
    bench.counters["pixels"] = pixels / double(frames.size());
}
BENCHMARK(BM_RegionOfPlayingFrame);

void BM_UnionPerPlaceOfPlayingFrame(benchmark::State& bench) {
    const std::vector<RedrawnPlaces> frames = PlayingFrames();
    std::size_t next = 0;
    for (auto _ : bench) {
        QRegion region;
        const RedrawnPlaces& places = frames[next];
        for (std::size_t i = 0; i < places.count; ++i) {
            const Rect& place = places.rects[i];
            region += QRect(place.x, place.y, place.width, place.height);
        }
        benchmark::DoNotOptimize(region);
        next = (next + 1) % frames.size();
    }
}
BENCHMARK(BM_UnionPerPlaceOfPlayingFrame);

} // namespace
} // namespace quarvel
