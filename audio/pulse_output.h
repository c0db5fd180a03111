// The game's own PulseAudio stream. Background music needs no low latency, so the
// synthesiser renders ahead in large blocks into a buffer of a few seconds: the
// output thread and the sound server then wake a few times a second, not tens.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "audio/fluid_library.h"

struct pa_simple;

namespace quarvel {

struct PulseLibrary;

class PulseOutput {
public:
    // The stream, playing `synth` at `sampleRate`; null when the PulseAudio client
    // library is missing or no sound server accepts the stream.
    static std::unique_ptr<PulseOutput> Open(const FluidLibrary& fluid, fluid_synth_t* synth,
                                             int sampleRate);
    // Stops the output thread after the block it is writing, and closes the stream.
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

private:
    PulseOutput(const FluidLibrary& fluid, const PulseLibrary& pulse, fluid_synth_t* synth,
                pa_simple* stream, int blockFrames);
    void Run();

    const FluidLibrary& fluid_;
    const PulseLibrary& pulse_;
    fluid_synth_t* synth_;
    pa_simple* stream_;
    std::vector<float> block_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace quarvel
