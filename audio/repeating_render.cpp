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
    : fluid_(fluid), synth_(synth), player_(player), rendered_(std::size_t(BlockFrames) * 2) {
    // Only the pages written are resident: a short tune costs what it holds.
    pass_.reserve(maxKeptFrames * 2);
}

void RepeatingRender::Fill(std::int16_t* out, int frames) {
    int done = 0;
    for (; done < frames && !replaying_; done += BlockFrames) {
        Render(out + 2 * done);
    }
    if (done < frames) {
        Replay(out + 2 * done, std::size_t(frames - done) * 2);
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
        if (pass_.size() + rendered_.size() > pass_.capacity()) {
            passesBegun_ = -1;
            pass_ = {};
            return;
        }
        pass_.insert(pass_.end(), out, out + rendered_.size());
    } else if (passesBegun_ == 2) {
        // This block begins the third pass, as the kept one begins: go on from there.
        replaying_ = true;
        replayAt_ = rendered_.size();
    }
}

void RepeatingRender::Replay(std::int16_t* out, std::size_t samples) {
    for (std::size_t at = 0; at < samples;) {
        const std::size_t run = std::min(samples - at, pass_.size() - replayAt_);
        std::copy_n(pass_.begin() + std::ptrdiff_t(replayAt_), run, out + at);
        at += run;
        replayAt_ = (replayAt_ + run) % pass_.size();
    }
}

} // namespace quarvel
