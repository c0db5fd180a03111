// The game's own PulseAudio stream. Background music needs no low latency, so the
// tune is rendered ahead in large blocks into a buffer of a few seconds: the output
// thread and the sound server then wake a few times a second, not tens. The tune's
// first two passes are synthesised ahead, within its first seconds, and kept (see
// RepeatingRender); then the synthesiser goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "audio/fluid_library.h"
#include "audio/repeating_render.h"

struct pa_simple;

namespace quarvel {

struct PulseLibrary;

// What the output renders from, and how it gives the synthesiser back once the tune's
// pass is kept: `release` is called once, on the output's thread, after which the
// synthesiser and player are no longer touched by it.
struct PulseSource {
    const FluidLibrary* fluid = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    int sampleRate = 44100;
    std::function<void()> release;
};

class PulseOutput {
public:
    // The stream, playing `source`; null when the PulseAudio client library is missing
    // or no sound server accepts the stream.
    static std::unique_ptr<PulseOutput> Open(PulseSource source);
    // Stops the output thread after the block it is writing, and closes the stream.
    ~PulseOutput();
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

private:
    PulseOutput(PulseSource source, const PulseLibrary& pulse, pa_simple* stream);
    void Run();

    PulseSource source_;
    const PulseLibrary& pulse_;
    pa_simple* stream_;
    RepeatingRender render_;
    std::vector<std::int16_t> block_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace quarvel
