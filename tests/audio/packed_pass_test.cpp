// The kept pass read back is what was appended, bit for bit and over and over, for
// sounds that predict well and sounds that do not, at the edges of the sample range
// and of a packet; and what predicts well is kept in a fraction of its size.
#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "audio/packed_pass.h"

namespace quarvel {
namespace {

constexpr std::size_t Packet = PackedPass::PacketFrames;

// `frames` interleaved stereo frames: frame i's left and right from `sample(i)`.
std::vector<std::int16_t> Frames(std::size_t frames,
                                 const std::function<std::pair<int, int>(std::size_t)>& sample) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i < frames; ++i) {
        const auto [left, right] = sample(i);
        out.push_back(std::int16_t(left));
        out.push_back(std::int16_t(right));
    }
    return out;
}

std::pair<int, int> Tone(std::size_t i) {
    // Two voices, one of them off centre, as the tune's instruments are.
    const double t = double(i) / 22050;
    const double a = 9000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 1320 * t);
    const double b = 6000 * std::sin(2 * M_PI * 110 * t);
    return {int(std::lround(a + b)), int(std::lround(0.6 * a + b))};
}

std::vector<std::int16_t> Noise(std::size_t frames) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(-32768, 32767);
    return Frames(frames,
                  [&](std::size_t) { return std::pair<int, int>(any(random), any(random)); });
}

// Appends in pieces of `piece` frames, then reads `passes` passes in pieces of `read`.
std::vector<std::int16_t> Replayed(const std::vector<std::int16_t>& samples, std::size_t piece,
                                   std::size_t read, std::size_t passes, PackedPass& pass) {
    const std::size_t frames = samples.size() / 2;
    for (std::size_t at = 0; at < frames; at += piece) {
        pass.Append(samples.data() + 2 * at, std::min(piece, frames - at));
    }
    pass.Finish();
    std::vector<std::int16_t> heard(2 * frames * passes);
    for (std::size_t at = 0; at < frames * passes; at += read) {
        pass.Read(heard.data() + 2 * at, std::min(read, frames * passes - at));
    }
    return heard;
}

TEST(PackedPass, ReadsBackWhatWasAppendedOverAndOver) {
    struct Case {
        const char* what;
        std::vector<std::int16_t> samples;
        std::size_t piece;
        std::size_t read;
    };
    const Case cases[] = {
        {"a tone, in the render's blocks, read in the output's", Frames(5 * Packet + 999, Tone), 64,
         11025},
        {"silence", Frames(3 * Packet, [](std::size_t) { return std::pair<int, int>(0, 0); }), 64,
         64},
        {"the widest swings: full scale, the channels opposite",
         Frames(2 * Packet + 5,
                [](std::size_t i) {
                    return i % 2 ? std::pair<int, int>(32767, -32768)
                                 : std::pair<int, int>(-32768, 32767);
                }),
         1000, 333},
        {"noise, which does not predict", Noise(2 * Packet + 17), 4096, 4096},
        {"a single frame", Frames(1, Tone), 1, 1},
        {"one frame short of a packet", Frames(Packet - 1, Tone), 7, 4095},
        {"exactly a packet", Frames(Packet, Tone), Packet, Packet},
        {"one frame over a packet", Frames(Packet + 1, Tone), Packet + 1, 3},
        {"a tone that jumps to noise and back",
         [] {
             std::vector<std::int16_t> s = Frames(Packet, Tone);
             const std::vector<std::int16_t> noise = Noise(Packet / 2);
             s.insert(s.end(), noise.begin(), noise.end());
             const std::vector<std::int16_t> tone = Frames(Packet, Tone);
             s.insert(s.end(), tone.begin(), tone.end());
             return s;
         }(),
         64, 777},
    };
    for (const Case& c : cases) {
        PackedPass pass(c.samples.size() / 2);
        const std::vector<std::int16_t> heard = Replayed(c.samples, c.piece, c.read, 3, pass);
        EXPECT_EQ(pass.Frames(), c.samples.size() / 2) << c.what;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            differing += heard[i] != c.samples[i % c.samples.size()] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << c.what;
        // Never more than the samples as they stand, and a byte of flags a packet.
        EXPECT_LE(pass.PackedBytes(),
                  c.samples.size() * sizeof(std::int16_t) + c.samples.size() / 2 / Packet + 1)
            << c.what;
    }
}

TEST(PackedPass, WhatPredictsWellIsKeptInAFractionOfItsSize) {
    const std::vector<std::int16_t> tone = Frames(20 * Packet, Tone);
    PackedPass pass(tone.size() / 2);
    pass.Append(tone.data(), tone.size() / 2);
    pass.Finish();
    EXPECT_LT(pass.PackedBytes(), tone.size() * sizeof(std::int16_t) * 6 / 10);

    PackedPass quiet(Packet * 4);
    const std::vector<std::int16_t> silence(Packet * 4 * 2, 0);
    quiet.Append(silence.data(), Packet * 4);
    quiet.Finish();
    EXPECT_LT(quiet.PackedBytes(), 100u) << "silence is a few bits a partition";
}

TEST(PackedPass, AnEmptyPassReadsSilence) {
    PackedPass pass(0);
    pass.Finish();
    std::vector<std::int16_t> out(20, 5);
    pass.Read(out.data(), 10);
    EXPECT_EQ(out, std::vector<std::int16_t>(20, 0));
}

} // namespace
} // namespace quarvel
