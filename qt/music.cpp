// The background tune through libfluidsynth: its player repeats the tune, and a thread
// renders it into a PulseAudio stream of the game's own name (or the synthesiser's
// ALSA driver does). The synthesiser's log, ALSA's error lines and libinstpatch's GLib
// warnings are kept off the terminal; nothing else is.
#include "qt/music.h"

#include <algorithm>
#include <alsa/error.h>
#include <atomic>
#include <cstdlib>
#include <fluidsynth.h>
#include <fstream>
#include <glib.h>
#include <mutex>
#include <pulse/proplist.h>
#include <pulse/simple.h>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/byte_order.h"

namespace quarvel {
namespace {

void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}

// libinstpatch logs without a domain of its own; its checks name the function that
// failed, and all of its functions are named ipatch_*. Other messages pass on.
void PassOnAllButInstpatch(const char* domain, GLogLevelFlags level, const char* message,
                           void* data) {
    if (std::string_view(message != nullptr ? message : "").rfind("ipatch_", 0) != 0) {
        g_log_default_handler(domain, level, message, data);
    }
}

// Once, before the first call into the synthesiser: a game without sound plays on
// without a word.
void SilenceSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
        // ALSA's library serves only the synthesiser in this process.
        snd_lib_error_set_handler(IgnoreAlsaError);
        // The synthesiser's second soundfont loader, libinstpatch, complains of a
        // file the first has refused.
        g_log_set_handler(
            nullptr, GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            PassOnAllButInstpatch, nullptr);
    });
}

// The stream's buffer, and the blocks it is refilled in: the render thread and the
// server wake once a block.
constexpr double BufferSeconds = 2.0;
constexpr double BlockSeconds = 0.5;

// The user's value of a stream property, from PULSE_PROP_<key> or PULSE_PROP; empty
// when there is none. Reads the environment only.
std::string UserStreamProperty(const char* key) {
    if (const char* own = std::getenv((std::string("PULSE_PROP_") + key).c_str())) {
        return own;
    }
    const char* given = std::getenv("PULSE_PROP");
    pa_proplist* user = pa_proplist_from_string(given != nullptr ? given : "");
    const char* value = user != nullptr ? pa_proplist_gets(user, key) : nullptr;
    std::string found = value != nullptr ? value : "";
    if (user != nullptr) {
        pa_proplist_free(user);
    }
    return found;
}

enum class TuneFile { Missing, TooLarge, Read };

// Reads no more than the limit, whatever size the file grows to meanwhile.
TuneFile ReadTune(const std::filesystem::path& path, std::string& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return TuneFile::Missing;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MaxTuneBytes) {
        return error ? TuneFile::Missing : TuneFile::TooLarge;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::size_t(size), '\0');
    in.read(bytes.data(), std::streamsize(size));
    bytes.resize(std::size_t(in.gcount()));
    return TuneFile::Read;
}

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// The soundfont the synthesiser is configured with, if any.
std::filesystem::path ConfiguredSoundfont() {
    SilenceSoundLibraries();
    fluid_settings_t* settings = new_fluid_settings();
    char* path = nullptr;
    const bool found =
        settings != nullptr &&
        fluid_settings_dupstr(settings, "synth.default-soundfont", &path) == FLUID_OK &&
        path != nullptr;
    std::filesystem::path configured = found ? path : "";
    fluid_free(path);
    delete_fluid_settings(settings);
    return configured;
}

std::vector<std::filesystem::path> SoundfontsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".sf2" || extension == ".sf3") {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

bool IsWholeSoundfont(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    char header[12];
    if (error || !in.read(header, sizeof header) || std::string_view(header, 4) != "RIFF" ||
        std::string_view(header + 8, 4) != "sfbk" || LittleEndianAt(header, 4, 4) + 8u != size) {
        return false;
    }
    // The three lists of a soundfont, each whole within the file.
    int lists = 0;
    std::uintmax_t at = 12;
    char chunk[12];
    while (at + 12 <= size && in.seekg(std::streamoff(at)) && in.read(chunk, sizeof chunk)) {
        const std::uintmax_t length = LittleEndianAt(chunk, 4, 4);
        if (std::string_view(chunk, 4) != "LIST" || at + 8 + length > size) {
            return false;
        }
        const std::string_view kind(chunk + 8, 4);
        lists += kind == "INFO" || kind == "sdta" || kind == "pdta" ? 1 : 0;
        at += 8 + length + length % 2;
    }
    return lists == 3;
}

bool IsStandardMidi(const std::string& bytes) {
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0) {
        return false;
    }
    const std::uint32_t headerLength = BigEndianAt(bytes, 4, 4);
    const std::uint32_t format = BigEndianAt(bytes, 8, 2);
    const std::uint32_t tracks = BigEndianAt(bytes, 10, 2);
    if (headerLength < 6 || format > 2 || tracks == 0 || BigEndianAt(bytes, 12, 2) == 0) {
        return false;
    }
    std::size_t at = 8 + std::size_t(headerLength);
    std::uint32_t whole = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t length = BigEndianAt(bytes, at + 4, 4);
        if (length > bytes.size() - at - 8) {
            return false; // cut short
        }
        whole += bytes.compare(at, 4, "MTrk") == 0 ? 1 : 0;
        at += 8 + length;
    }
    return whole == tracks && at == bytes.size();
}

MusicSources DefaultMusicSources() {
    MusicSources sources;
    const std::filesystem::path name = "BGM.mid";
    const std::filesystem::path executable = ExecutableFolder();
    sources.tunes = {name, executable / name, executable.parent_path() / "share" / "quarvel" / name,
                     std::filesystem::path(QUARVEL_DATA_DIR) / name};
    // The small soundfont the tune is written for comes first: a large one (Debian's
    // default may be a 140 MB one) costs memory for no audible gain in the background.
    const std::filesystem::path folder = "/usr/share/sounds/sf2";
    sources.soundfonts.push_back(folder / "TimGM6mb.sf2");
    if (const std::filesystem::path configured = ConfiguredSoundfont(); !configured.empty()) {
        sources.soundfonts.push_back(configured);
    }
    sources.soundfonts.push_back(folder / "default-GM.sf2");
    for (const std::filesystem::path& other : SoundfontsIn(folder)) {
        sources.soundfonts.push_back(other);
    }
    sources.audioDrivers = {"pulseaudio", "alsa"};
    return sources;
}

// The synthesiser's objects, released in the reverse order of their making: the
// driver first, so that nothing renders from what is being released.
struct Music::Parts {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    pa_simple* stream = nullptr;
    std::thread render;
    std::atomic<bool> stop{false};

    // Renders block after block into the stream; each write waits while the stream's
    // buffer is full.
    void Render(int rate) {
        std::vector<std::int16_t> block(std::size_t(rate * BlockSeconds) * 2);
        const int frames = int(block.size() / 2);
        while (!stop) {
            fluid_synth_write_s16(synth, frames, block.data(), 0, 2, block.data(), 1, 2);
            if (pa_simple_write(stream, block.data(), block.size() * sizeof block[0], nullptr) <
                0) {
                return;
            }
        }
    }

    bool OpenPulse(int rate) {
        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16NE;
        format.channels = 2;
        format.rate = std::uint32_t(rate);
        const auto bytes = [rate](double seconds) {
            return std::uint32_t(rate * seconds) * std::uint32_t(2 * sizeof(std::int16_t));
        };
        pa_buffer_attr buffer{};
        buffer.maxlength = std::uint32_t(-1);
        buffer.tlength = bytes(BufferSeconds);
        buffer.prebuf = std::uint32_t(-1);
        buffer.minreq = bytes(BlockSeconds);
        buffer.fragsize = std::uint32_t(-1);
        // The user's PULSE_PROP cannot rename a client that names itself.
        std::string name = UserStreamProperty(PA_PROP_APPLICATION_NAME);
        stream = pa_simple_new(nullptr, name.empty() ? "Quarvel" : name.c_str(), PA_STREAM_PLAYBACK,
                               nullptr, "Background music", &format, nullptr, &buffer, nullptr);
        if (stream != nullptr) {
            render = std::thread([this, rate] { Render(rate); });
        }
        return stream != nullptr;
    }

    ~Parts() {
        stop = true;
        if (render.joinable()) {
            render.join();
        }
        if (stream != nullptr) {
            pa_simple_free(stream);
        }
        delete_fluid_audio_driver(driver);
        if (player != nullptr) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
};

Music::Music() : parts_(std::make_unique<Parts>()) {
    SilenceSoundLibraries();
    fluid_settings_t* settings = parts_->settings = new_fluid_settings();
    if (settings == nullptr) {
        return;
    }
    // Only the samples of the instruments the tune uses are read into memory.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    // The player follows the rendered samples, so the tune keeps time with the output
    // however large its blocks.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    // Notes still ringing at the loop point carry on into the repeat.
    fluid_settings_setint(settings, "player.reset-synth", 0);
    // A light tune of three parts: few voices, and no effects that cost on every
    // sample whether anything sounds or not.
    fluid_settings_setint(settings, "synth.polyphony", 32);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    // The General MIDI soundfont's samples are recorded at 22 kHz or below: a higher
    // rate would cost twice the work for nothing heard.
    fluid_settings_setnum(settings, "synth.sample-rate", 22050);
    // Background music needs no low latency: the ALSA driver's largest periods, so
    // that its thread wakes rarely, and no real-time priority.
    fluid_settings_setint(settings, "audio.period-size", 8192);
    fluid_settings_setint(settings, "audio.periods", 4);
    fluid_settings_setint(settings, "audio.realtime-prio", 0);
}

Music::~Music() = default;

MusicResult Music::Load(const MusicSources& sources) {
    Parts& parts = *parts_;
    if (parts.settings == nullptr) {
        return MusicNoSynthesiser;
    }
    std::string tune;
    TuneFile found = TuneFile::Missing;
    for (auto path = sources.tunes.begin();
         path != sources.tunes.end() && found == TuneFile::Missing; ++path) {
        found = ReadTune(*path, tune);
    }
    if (found == TuneFile::Missing) {
        return MusicNoTune;
    }
    if (found == TuneFile::TooLarge) {
        return MusicTuneTooLarge;
    }
    if (!IsStandardMidi(tune)) {
        return MusicNotMidi;
    }
    if ((parts.synth = new_fluid_synth(parts.settings)) == nullptr) {
        return MusicNoSynthesiser;
    }
    // A file may look whole and still be refused by the loader: then the next one.
    const auto soundfont =
        std::find_if(sources.soundfonts.begin(), sources.soundfonts.end(), [&](const auto& path) {
            return IsWholeSoundfont(path) &&
                   fluid_synth_sfload(parts.synth, path.c_str(), 1) != FLUID_FAILED;
        });
    if (soundfont == sources.soundfonts.end()) {
        return MusicNoSoundfont;
    }
    parts.player = new_fluid_player(parts.synth);
    if (parts.player == nullptr ||
        fluid_player_add_mem(parts.player, tune.data(), tune.size()) != FLUID_OK ||
        fluid_player_set_loop(parts.player, -1) != FLUID_OK) {
        return MusicPlayerRefused;
    }
    return MusicPlaying;
}

MusicResult Music::Play() {
    return fluid_player_play(parts_->player) == FLUID_OK ? MusicPlaying : MusicPlayerRefused;
}

MusicResult Music::OpenOutput(const MusicSources& sources) {
    Parts& parts = *parts_;
    for (const std::string& driver : sources.audioDrivers) {
        if (driver == "pulseaudio") {
            if (parts.OpenPulse(SampleRate())) {
                return MusicPlaying;
            }
            continue;
        }
        fluid_settings_setstr(parts.settings, "audio.driver", driver.c_str());
        fluid_settings_setstr(parts.settings, "audio.file.name", sources.outputFile.c_str());
        parts.driver = new_fluid_audio_driver(parts.settings, parts.synth);
        if (parts.driver != nullptr) {
            return MusicPlaying;
        }
    }
    return MusicNoAudioOutput;
}

void Music::Render(std::vector<float>& left, std::vector<float>& right) {
    fluid_synth_write_float(parts_->synth, int(left.size()), left.data(), 0, 1, right.data(), 0, 1);
}

int Music::SampleRate() const {
    double rate = 0;
    fluid_settings_getnum(parts_->settings, "synth.sample-rate", &rate);
    return int(rate);
}

void NameMusicStream() {
    // A PULSE_PROP_<key> variable outranks PULSE_PROP: set only for keys the user left
    // out there, and never over the user's own variable.
    for (const auto& [key, value] :
         {std::pair{PA_PROP_APPLICATION_ICON_NAME, "org.quarvel.Quarvel"},
          std::pair{PA_PROP_MEDIA_ROLE, "game"}}) {
        if (UserStreamProperty(key).empty()) {
            ::setenv((std::string("PULSE_PROP_") + key).c_str(), value, 0);
        }
    }
}

MusicResult StartMusicWith(const MusicSources& sources, std::unique_ptr<Music>& keep) {
    auto music = std::make_unique<Music>();
    MusicResult result = music->Load(sources);
    if (result == MusicPlaying) {
        result = music->Play();
    }
    if (result == MusicPlaying) {
        result = music->OpenOutput(sources);
    }
    if (result == MusicPlaying) {
        keep = std::move(music);
    }
    return result;
}

void StartMusic() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Detached, and what it keeps is never destroyed: the tune plays until the
        // process ends, and the end of the process waits for no sound server.
        std::thread([] {
            static auto* const kept = new std::unique_ptr<Music>;
            StartMusicWith(DefaultMusicSources(), *kept);
        }).detach();
    });
}

} // namespace quarvel
