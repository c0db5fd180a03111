// The PulseAudio stream through libpulse-simple, opened at run time like the
// synthesiser itself, so that a system without it still runs the game.
#include "audio/pulse_output.h"

#include <dlfcn.h>
#include <pulse/simple.h>

namespace quarvel {

// How far ahead the tune is rendered, and in what blocks: the server asks for a new
// block when one has played, so the stream wakes both sides once a block.
constexpr double BufferSeconds = 2.0;
constexpr double BlockSeconds = 0.5;

struct PulseLibrary {
    decltype(&::pa_simple_new) pa_simple_new = nullptr;
    decltype(&::pa_simple_write) pa_simple_write = nullptr;
    decltype(&::pa_simple_free) pa_simple_free = nullptr;
};

namespace {

template <class Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const PulseLibrary* LoadPulse() {
    // Kept open for the life of the process, as the music is.
    void* library = ::dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
    static PulseLibrary functions;
    if (library == nullptr || !Find(library, "pa_simple_new", functions.pa_simple_new) ||
        !Find(library, "pa_simple_write", functions.pa_simple_write) ||
        !Find(library, "pa_simple_free", functions.pa_simple_free)) {
        return nullptr;
    }
    return &functions;
}

const PulseLibrary* Pulse() {
    static const PulseLibrary* const library = LoadPulse();
    return library;
}

} // namespace

std::unique_ptr<PulseOutput> PulseOutput::Open(const FluidLibrary& fluid, fluid_synth_t* synth,
                                               int sampleRate) {
    const PulseLibrary* pulse = Pulse();
    if (pulse == nullptr) {
        return nullptr;
    }
    const int blockFrames = int(sampleRate * BlockSeconds);
    const auto bytesOf = [](double frames) {
        return std::uint32_t(frames) * std::uint32_t(2 * sizeof(float));
    };
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    format.channels = 2;
    format.rate = std::uint32_t(sampleRate);
    pa_buffer_attr buffer{};
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = bytesOf(sampleRate * BufferSeconds);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = bytesOf(blockFrames);
    buffer.fragsize = std::uint32_t(-1);
    int error = 0;
    pa_simple* stream = pulse->pa_simple_new(nullptr, "Quarvel", PA_STREAM_PLAYBACK, nullptr,
                                             "Background music", &format, nullptr, &buffer, &error);
    if (stream == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<PulseOutput>(new PulseOutput(fluid, *pulse, synth, stream, blockFrames));
}

PulseOutput::PulseOutput(const FluidLibrary& fluid, const PulseLibrary& pulse, fluid_synth_t* synth,
                         pa_simple* stream, int blockFrames)
    : fluid_(fluid), pulse_(pulse), synth_(synth), stream_(stream),
      block_(std::size_t(blockFrames) * 2), thread_([this] { Run(); }) {}

PulseOutput::~PulseOutput() {
    stop_ = true;
    thread_.join();
    pulse_.pa_simple_free(stream_);
}

void PulseOutput::Run() {
    const int frames = int(block_.size() / 2);
    while (!stop_) {
        fluid_.fluid_synth_write_float(synth_, frames, block_.data(), 0, 2, block_.data(), 1, 2);
        int error = 0;
        if (pulse_.pa_simple_write(stream_, block_.data(), block_.size() * sizeof(float), &error) <
            0) {
            return; // the server went away: the game plays on in silence
        }
    }
}

} // namespace quarvel
