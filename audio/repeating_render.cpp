// The passes are found by the player's tick, which falls back to the beginning in the
// very block where the player starts the tune again.
#include "audio/repeating_render.h"

#include <algorithm>
#include <cmath>

namespace quarvel {
namespace {

// Clamping first keeps the rounded value within -32767 to 32767, so the narrowing cast can't
// overflow: 1.5 gives 32767.
std::int16_t ToSample(float value) {
    return std::int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

RepeatingRender::RepeatingRender(const FluidLibrary& fluid, fluid_synth_t* synth,
                                 fluid_player_t* player, std::size_t maxKeptFrames)
    : fluid_(fluid), synth_(synth), player_(player), rendered_(std::size_t(BlockFrames) * 2),
      maxKeptFrames_(maxKeptFrames), first_(maxKeptFrames), second_(maxKeptFrames) {}

// Left goes to the even places of rendered_ and right to the odd ones, so a single transform
// yields interleaved samples.
void RepeatingRender::Synthesise(std::int16_t* out, bool& beginsPass) {
    fluid_.fluid_synth_write_float(synth_, BlockFrames, rendered_.data(), 0, 2, rendered_.data(), 1,
                                   2);
    const int tick = fluid_.fluid_player_get_current_tick(player_);
    // Only a fall in the tick counts; with lastTick_ starting at -1, the tune's very first block
    // is not taken for a repeat.
    beginsPass = tick < lastTick_;
    lastTick_ = tick;
    std::transform(rendered_.begin(), rendered_.end(), out, ToSample);
}

void RepeatingRender::SynthesiseBlock() {
    PackedPass& pass = stage_ == Stage::First ? first_ : second_;
    // Checked before synthesising, since a block rendered and then refused would be missing from
    // what is heard.
    if (pass.Frames() + BlockFrames > maxKeptFrames_) {
        // What is kept so far is heard, and the synthesiser goes on from there.
        pass.Finish();
        firstFrames_ = stage_ == Stage::First ? synthesised_ : firstFrames_;
        stage_ = Stage::Live;
        return;
    }
    std::int16_t block[2 * BlockFrames];
    bool beginsPass = false;
    Synthesise(block, beginsPass);
    // This block is dropped, as second_ already opens with its like, and synthesised_ stays at the
    // end of the second pass.
    if (beginsPass && stage_ == Stage::Second) {
        // The third pass begins as the kept second one does: from here on it is replayed.
        second_.Finish();
        stage_ = Stage::Kept;
        return;
    }
    // The block in hand already belongs to the second pass, so first_ is closed before the append
    // below chooses its pass again.
    if (beginsPass) {
        first_.Finish();
        firstFrames_ = synthesised_;
        stage_ = Stage::Second;
    }
    (stage_ == Stage::First ? first_ : second_).Append(block, BlockFrames);
    synthesised_ += BlockFrames;
}

bool RepeatingRender::Readable(std::size_t end) const {
    switch (stage_) {
    case Stage::First:
        return end <= first_.PackedFrames();
    case Stage::Second:
        // The first comparison also guards the unsigned subtraction, which would wrap for an end
        // inside the first pass.
        return end <= firstFrames_ || end - firstFrames_ <= second_.PackedFrames();
    case Stage::Kept:
    case Stage::Live:
        break;
    }
    return true;
}

bool RepeatingRender::RenderAhead() {
    if (Synthesising()) {
        SynthesiseBlock();
    }
    return Synthesising();
}

void RepeatingRender::Fill(std::int16_t* out, int frames) {
    const std::size_t end = heard_ + std::size_t(frames);
    while (Synthesising() && !Readable(end)) {
        SynthesiseBlock();
    }
    while (heard_ < end) {
        std::size_t run = end - heard_;
        if (stage_ == Stage::First || heard_ < firstFrames_) {
            // firstFrames_ is still 0 in the first stage; later the run stops at the edge between
            // the passes.
            run = stage_ == Stage::First ? run : std::min(run, firstFrames_ - heard_);
            first_.Read(out, run);
        } else if (stage_ == Stage::Live && heard_ >= synthesised_) {
            bool beginsPass = false;
            Synthesise(out, beginsPass);
            run = BlockFrames;
        } else {
            // Read would wrap to the second pass's start, which is wanted when Kept but not when
            // Live.
            run = stage_ == Stage::Live ? std::min(run, synthesised_ - heard_) : run;
            second_.Read(out, run);
        }
        out += 2 * run;
        heard_ += run;
    }
    // The Frames() test makes this happen once, as the replacement is empty.
    if (stage_ != Stage::First && heard_ >= firstFrames_ && first_.Frames() > 0) {
        first_ = PackedPass(0); // heard once, never again
    }
}

} // namespace quarvel
