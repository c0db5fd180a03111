// The kept pass is found by the player's tick, which falls back to the beginning in
// the very block where the player starts the tune again.
#include "audio/repeating_render.h"

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

std::int16_t ToSample(float value) {
    return std::int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

RepeatingRender::RepeatingRender(const FluidLibrary& fluid, fluid_synth_t* synth,
                                 fluid_player_t* player, std::size_t maxKeptFrames)
    : fluid_(fluid), synth_(synth), player_(player), rendered_(std::size_t(BlockFrames) * 2),
      maxKeptFrames_(maxKeptFrames), pass_(maxKeptFrames) {}

void RepeatingRender::Fill(std::int16_t* out, int frames) {
    int done = 0;
    for (; done < frames && !replaying_; done += BlockFrames) {
        Render(out + 2 * done);
    }
    if (done < frames) {
        pass_.Read(out + 2 * done, std::size_t(frames - done));
    }
}

void RepeatingRender::Render(std::int16_t* out) {
    fluid_.fluid_synth_write_float(synth_, BlockFrames, rendered_.data(), 0, 2, rendered_.data(), 1,
                                   2);
    const int tick = fluid_.fluid_player_get_current_tick(player_);
    passesBegun_ += passesBegun_ >= 0 && tick < lastTick_ ? 1 : 0;
    lastTick_ = tick;
    std::transform(rendered_.begin(), rendered_.end(), out, ToSample);
    if (passesBegun_ == 1) {
        if (pass_.Frames() + BlockFrames > maxKeptFrames_) {
            passesBegun_ = -1;
            pass_ = PackedPass(0);
            return;
        }
        pass_.Append(out, BlockFrames);
    } else if (passesBegun_ == 2) {
        // This block begins the third pass, as the kept one begins: go on from there.
        replaying_ = true;
        pass_.Finish();
        std::int16_t skipped[2 * BlockFrames];
        pass_.Read(skipped, BlockFrames);
    }
}

} // namespace quarvel
