// The PulseAudio stream through libpulse-simple, opened at run time like the
// synthesiser itself, so that a system without it still runs the game.
#include "audio/pulse_output.h"

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <pulse/simple.h>

namespace quarvel {

// How far ahead the tune is rendered, and in what blocks: the server asks for a new
// block when one has played, so the stream wakes both sides once a block.
constexpr double BufferSeconds = 2.0;
constexpr double BlockSeconds = 0.5;
// A pass longer than this is not kept: such a tune is synthesised all along.
constexpr double MaxKeptSeconds = 120;
// Once the buffer is full, each write waits for a block to play, and this much of that
// wait goes to synthesising the tune ahead: half a block, so the buffer stays more than
// a second ahead of what is heard however slow the synthesiser.
constexpr std::chrono::milliseconds AheadTime{250};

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

std::unique_ptr<PulseOutput> PulseOutput::Open(PulseSource source) {
    const PulseLibrary* pulse = Pulse();
    if (pulse == nullptr) {
        return nullptr;
    }
    const auto bytesOf = [](double frames) {
        return std::uint32_t(frames) * std::uint32_t(2 * sizeof(std::int16_t));
    };
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16NE;
    format.channels = 2;
    format.rate = std::uint32_t(source.sampleRate);
    pa_buffer_attr buffer{};
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = bytesOf(source.sampleRate * BufferSeconds);
    buffer.prebuf = std::uint32_t(-1);
    buffer.minreq = bytesOf(source.sampleRate * BlockSeconds);
    buffer.fragsize = std::uint32_t(-1);
    int error = 0;
    pa_simple* stream = pulse->pa_simple_new(nullptr, "Quarvel", PA_STREAM_PLAYBACK, nullptr,
                                             "Background music", &format, nullptr, &buffer, &error);
    if (stream == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<PulseOutput>(new PulseOutput(std::move(source), *pulse, stream));
}

PulseOutput::PulseOutput(PulseSource source, const PulseLibrary& pulse, pa_simple* stream)
    : source_(std::move(source)), pulse_(pulse), stream_(stream),
      render_(*source_.fluid, source_.synth, source_.player,
              std::size_t(source_.sampleRate * MaxKeptSeconds)),
      block_(std::size_t(int(source_.sampleRate * BlockSeconds) / RepeatingRender::BlockFrames *
                         RepeatingRender::BlockFrames) *
             2),
      thread_([this] { Run(); }) {}

PulseOutput::~PulseOutput() {
    stop_ = true;
    thread_.join();
    pulse_.pa_simple_free(stream_);
}

void PulseOutput::Run() {
    // Named for the system's process lists.
    ::pthread_setname_np(::pthread_self(), "quarvel-music");
    bool released = false;
    std::size_t buffered = 0;
    const std::size_t bufferFrames = std::size_t(source_.sampleRate * BufferSeconds);
    while (!stop_) {
        render_.Fill(block_.data(), int(block_.size() / 2));
        int error = 0;
        if (pulse_.pa_simple_write(stream_, block_.data(), block_.size() * sizeof(std::int16_t),
                                   &error) < 0) {
            return; // the server went away: the game plays on in silence
        }
        // The first blocks fill the buffer at once; from the one that leaves no room
        // for another, every write waits for a block to play.
        buffered = std::min(buffered + block_.size() / 2, bufferFrames);
        if (buffered + block_.size() / 2 > bufferFrames) {
            const auto until = std::chrono::steady_clock::now() + AheadTime;
            while (!stop_ && render_.RenderAhead() && std::chrono::steady_clock::now() < until) {
            }
        }
        if (render_.Replaying() && !released) {
            released = true;
            source_.release();
            // The synthesiser's memory goes back to the system, not only to the heap.
            ::malloc_trim(0);
        }
    }
}

} // namespace quarvel
