// The kept pass of the real tune, synthesised as the game's music renders it: how
// small it packs, what packing it costs, and what replaying a second of it costs.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#include "audio/music.h"
#include "audio/packed_pass.h"

namespace quarvel {
namespace {

// One pass of the tune (53.3 s), interleaved as the output writes it.
const std::vector<std::int16_t>& Pass() {
    static const std::vector<std::int16_t> samples = [] {
        MusicSources sources = DefaultMusicSources();
        sources.tunes = {QUARVEL_MADE_TUNE};
        Music music;
        std::vector<std::int16_t> out;
        if (music.Load(sources) != MusicPlaying || music.Play() != MusicPlaying) {
            return out;
        }
        const std::size_t block = 4096;
        std::vector<float> left(block), right(block);
        const auto frames = std::size_t(53.3 * music.SampleRate());
        while (out.size() < 2 * frames) {
            music.Render(left, right);
            for (std::size_t i = 0; i < block; ++i) {
                for (const float v : {left[i], right[i]}) {
                    out.push_back(std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
                }
            }
        }
        return out;
    }();
    return samples;
}

PackedPass Packed(const std::vector<std::int16_t>& samples) {
    PackedPass pass(samples.size() / 2);
    for (std::size_t at = 0; at < samples.size() / 2; at += 64) {
        pass.Append(samples.data() + 2 * at, std::min<std::size_t>(64, samples.size() / 2 - at));
    }
    pass.Finish();
    return pass;
}

void BM_PackPass(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = Pass();
    if (samples.empty()) {
        state.SkipWithError("no synthesiser or soundfont");
        return;
    }
    std::size_t packed = 0;
    for (auto _ : state) {
        packed = Packed(samples).PackedBytes();
        benchmark::DoNotOptimize(packed);
    }
    state.counters["kept_KB"] = double(packed) / 1000;
    state.counters["as_it_stands_KB"] = double(samples.size() * sizeof(std::int16_t)) / 1000;
    state.counters["kept_percent"] = 100.0 * double(packed) / double(samples.size() * 2);
}
BENCHMARK(BM_PackPass)->Unit(benchmark::kMillisecond);

// A second of the replayed tune, in the output's half-second blocks.
void BM_ReplayOneSecond(benchmark::State& state) {
    const std::vector<std::int16_t>& samples = Pass();
    if (samples.empty()) {
        state.SkipWithError("no synthesiser or soundfont");
        return;
    }
    PackedPass pass = Packed(samples);
    std::vector<std::int16_t> block(2 * 11025);
    for (auto _ : state) {
        pass.Read(block.data(), 11025);
        pass.Read(block.data(), 11025);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_ReplayOneSecond)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quarvel
