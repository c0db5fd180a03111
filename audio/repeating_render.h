// A repeating tune rendered once: the synthesiser plays the first two passes, the
// second (which begins with what still rings from the first, exactly as every later
// pass does) is kept as samples, packed without loss, and from the third pass on the
// kept samples are replayed and the synthesiser is no longer needed.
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
    // than `maxKeptFrames` is not kept, and such a tune is synthesised all along.
    RepeatingRender(const FluidLibrary& fluid, fluid_synth_t* synth, fluid_player_t* player,
                    std::size_t maxKeptFrames);

    // The next `frames` stereo frames, interleaved; `frames` is a multiple of BlockFrames.
    void Fill(std::int16_t* out, int frames);
    // True once the kept pass is replayed: the synthesiser and player may then go.
    bool Replaying() const { return replaying_; }

private:
    void Render(std::int16_t* out);

    const FluidLibrary& fluid_;
    fluid_synth_t* synth_;
    fluid_player_t* player_;
    std::vector<float> rendered_;
    std::size_t maxKeptFrames_;
    PackedPass pass_;
    // -1 once the pass proved too long to keep.
    int passesBegun_ = 0;
    int lastTick_ = -1;
    bool replaying_ = false;
};

} // namespace quarvel
