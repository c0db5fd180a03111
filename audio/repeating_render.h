// A repeating tune rendered once: the synthesiser plays the first two passes, which
// are kept as samples, packed without loss. The first is heard once; the second (which
// begins with what still rings from the first, exactly as every later pass does) is
// heard from then on, over and over, and the synthesiser is no longer needed. Both
// passes can be synthesised ahead of what is heard, so that the synthesiser's work is
// done within the first seconds and it can go.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/fluid_library.h"
#include "audio/packed_pass.h"

namespace quarvel {

class RepeatingRender {
public:
    // The synthesiser renders in blocks of this many frames; passes begin at their edges.
    static constexpr int BlockFrames = 64;

    // `player` plays the tune into `synth`, set to repeat without end; a pass longer
    // than `maxKeptFrames` is not kept, and such a tune is synthesised all along, after
    // what was synthesised ahead of it has been heard.
    RepeatingRender(const FluidLibrary& fluid, fluid_synth_t* synth, fluid_player_t* player,
                    std::size_t maxKeptFrames);

    // The next `frames` stereo frames, interleaved; `frames` is a multiple of BlockFrames.
    void Fill(std::int16_t* out, int frames);
    // Synthesises the next block ahead of what Fill has given; false once there is
    // nothing more to synthesise ahead (both passes are kept, or one was too long).
    bool RenderAhead();
    // True once both passes are kept: the synthesiser and player may then go.
    bool Replaying() const { return stage_ == Stage::Kept; }

private:
    enum class Stage {
        First,  // synthesising the first pass
        Second, // synthesising the second
        Kept,   // both kept; the synthesiser is done
        Live,   // a pass too long to keep: after what is kept, synthesised as heard
    };

    // While a pass is still being synthesised and kept.
    bool Synthesising() const { return stage_ == Stage::First || stage_ == Stage::Second; }
    void Synthesise(std::int16_t* out, bool& beginsPass);
    void SynthesiseBlock();
    bool Readable(std::size_t end) const;

    const FluidLibrary& fluid_;
    fluid_synth_t* synth_;
    fluid_player_t* player_;
    std::vector<float> rendered_;
    std::size_t maxKeptFrames_;
    PackedPass first_;
    PackedPass second_;
    Stage stage_ = Stage::First;
    int lastTick_ = -1;
    // Frames synthesised into the passes, frames given out, and where the second pass
    // begins among them (not known while the first is synthesised).
    std::size_t synthesised_ = 0;
    std::size_t heard_ = 0;
    std::size_t firstFrames_ = 0;
};

} // namespace quarvel
