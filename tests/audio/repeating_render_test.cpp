// The tune rendered once and replayed: what is heard is what the synthesiser would
// have gone on rendering, the seam of every repeat included.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

#include "audio/fluid_library.h"
#include "audio/music.h"
#include "audio/repeating_render.h"

namespace quarvel {
namespace {

constexpr int Rate = 22050;

// A synthesiser playing the real tune on repeat, set up as the game's is.
struct Synth {
    const FluidLibrary& fluid = *Fluid();
    fluid_settings_t* settings = fluid.new_fluid_settings();
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;

    Synth() {
        fluid.fluid_settings_setstr(settings, "player.timing-source", "sample");
        fluid.fluid_settings_setint(settings, "player.reset-synth", 0);
        fluid.fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid.fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid.fluid_settings_setnum(settings, "synth.sample-rate", Rate);
        synth = fluid.new_fluid_synth(settings);
        const auto soundfonts = DefaultMusicSources().soundfonts;
        const auto whole = std::find_if(soundfonts.begin(), soundfonts.end(), IsWholeSoundfont);
        EXPECT_NE(whole, soundfonts.end());
        EXPECT_NE(fluid.fluid_synth_sfload(synth, whole->c_str(), 1), FLUID_FAILED);
        player = fluid.new_fluid_player(synth);
        const std::string tune = [] {
            std::FILE* file = std::fopen(QUARVEL_MADE_TUNE, "rb");
            std::string bytes(1 << 16, '\0');
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
            std::fclose(file);
            return bytes;
        }();
        fluid.fluid_player_add_mem(player, tune.data(), tune.size());
        fluid.fluid_player_set_loop(player, -1);
        fluid.fluid_player_play(player);
    }
    ~Synth() {
        fluid.fluid_player_stop(player);
        fluid.delete_fluid_player(player);
        fluid.delete_fluid_synth(synth);
        fluid.delete_fluid_settings(settings);
    }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Straight on, block after block, as the synthesiser renders without end; notes
    // the frames at which the player begins the tune again.
    std::vector<std::int16_t> Render(std::size_t frames, std::vector<std::size_t>& passStarts) {
        std::vector<float> block(2 * RepeatingRender::BlockFrames);
        std::vector<std::int16_t> out;
        int lastTick = -1;
        while (out.size() < 2 * frames) {
            fluid.fluid_synth_write_float(synth, RepeatingRender::BlockFrames, block.data(), 0, 2,
                                          block.data(), 1, 2);
            const int tick = fluid.fluid_player_get_current_tick(player);
            if (tick < lastTick) {
                passStarts.push_back(out.size() / 2);
            }
            lastTick = tick;
            for (const float v : block) {
                out.push_back(std::int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
            }
        }
        return out;
    }
};

double Rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += double(samples[i]) * samples[i];
    }
    return std::sqrt(sum / double(to - from));
}

TEST(RepeatingRender, WhatIsHeardIsTheSynthesisedTuneThenItsSecondPassOverAndOver) {
    struct Case {
        const char* what;
        std::size_t maxKeptFrames;
        // Blocks synthesised ahead after each output block, as the output does while
        // it waits for the server.
        int aheadBlocks;
        bool replays;
    };
    const Case cases[] = {
        {"a pass that fits is kept and replayed", std::size_t(Rate) * 120, 0, true},
        {"synthesised ahead, the passes are the same", std::size_t(Rate) * 120, 4000, true},
        {"a pass too long to keep is synthesised all along", std::size_t(Rate) * 5, 0, false},
        {"what was synthesised ahead of a pass too long is heard first", std::size_t(Rate) * 5,
         4000, false},
    };
    // Three and a half passes of the 53 s tune, in the output's half-second blocks.
    const int block = Rate / 2 / RepeatingRender::BlockFrames * RepeatingRender::BlockFrames;
    const std::size_t frames = std::size_t(Rate) * 190 / std::size_t(block) * std::size_t(block);
    for (const Case& c : cases) {
        Synth plain;
        std::vector<std::size_t> passStarts;
        const std::vector<std::int16_t> expected = plain.Render(frames, passStarts);
        ASSERT_GE(passStarts.size(), 3u);
        Synth kept;
        RepeatingRender render(kept.fluid, kept.synth, kept.player, c.maxKeptFrames);
        std::vector<std::int16_t> heard(2 * frames);
        std::size_t keptAt = frames;
        for (std::size_t at = 0; at < frames; at += std::size_t(block)) {
            render.Fill(heard.data() + 2 * at, block);
            for (int ahead = 0; ahead < c.aheadBlocks && render.RenderAhead(); ++ahead) {
            }
            keptAt = render.Replaying() ? std::min(keptAt, at) : keptAt;
        }
        EXPECT_EQ(render.Replaying(), c.replays) << c.what;
        if (c.replays && c.aheadBlocks == 0) {
            EXPECT_GT(keptAt + std::size_t(Rate), passStarts[1])
                << c.what << ": kept " << double(keptAt) / Rate << " s in";
        } else if (c.replays) {
            // 4000 blocks ahead are 11.6 s of the tune for every half second heard.
            EXPECT_LT(keptAt, std::size_t(Rate) * 10)
                << c.what << ": kept " << double(keptAt) / Rate << " s in";
        }

        // Up to the third pass, the synthesiser's own samples.
        const std::size_t third = 2 * passStarts[1];
        const std::size_t synthesised = c.replays ? third : heard.size();
        EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + std::ptrdiff_t(synthesised),
                               expected.begin()))
            << c.what;
        if (!c.replays) {
            continue;
        }
        // From then on the second pass, sample for sample: every seam, the first one
        // included, is the end of the second pass followed by its beginning.
        const std::size_t second = 2 * passStarts[0];
        const std::size_t pass = 2 * passStarts[1] - second;
        std::size_t differing = 0;
        for (std::size_t i = third; i < heard.size(); ++i) {
            differing += heard[i] != heard[second + (i - second) % pass] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << c.what;
        // Which sounds as rendering on would: the synthesiser itself places notes
        // within a block of where the pass before had them, so loudness is compared.
        const std::size_t window = std::size_t(Rate) * 2;
        for (std::size_t from = third; from + window <= heard.size(); from += window) {
            EXPECT_NEAR(Rms(heard, from, from + window), Rms(expected, from, from + window),
                        0.05 * Rms(expected, from, from + window) + 1)
                << "replayed, " << double(from) / 2 / Rate << " s in";
        }
    }
}

} // namespace
} // namespace quarvel
