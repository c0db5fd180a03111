// The background tune through libfluidsynth. The synthesiser's own log, and the
// sound libraries' error lines, are silenced: a game without sound simply plays on.
#include "audio/music.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "audio/fluid_library.h"
#include "audio/pulse_output.h"

namespace quarvel {
namespace {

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

std::uint32_t BigEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    }
    return value;
}

std::uint32_t LittleEndian(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::filesystem::path ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// The soundfont the synthesiser is configured with, if any.
std::filesystem::path ConfiguredSoundfont(const FluidLibrary& fluid) {
    fluid_settings_t* settings = fluid.new_fluid_settings();
    std::array<char, 4096> path{};
    const bool found = settings != nullptr &&
                       fluid.fluid_settings_copystr(settings, "synth.default-soundfont",
                                                    path.data(), int(path.size())) == FLUID_OK;
    fluid.delete_fluid_settings(settings);
    return found ? std::filesystem::path(path.data()) : std::filesystem::path();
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
        std::string_view(header + 8, 4) != "sfbk" || LittleEndian(header + 4) + 8u != size) {
        return false;
    }
    // The three lists of a soundfont, each whole within the file.
    int lists = 0;
    std::uintmax_t at = 12;
    char chunk[12];
    while (at + 12 <= size && in.seekg(std::streamoff(at)) && in.read(chunk, sizeof chunk)) {
        const std::uintmax_t length = LittleEndian(chunk + 4);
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
    const std::uint32_t headerLength = BigEndian(bytes, 4, 4);
    const std::uint32_t format = BigEndian(bytes, 8, 2);
    const std::uint32_t tracks = BigEndian(bytes, 10, 2);
    if (headerLength < 6 || format > 2 || tracks == 0 || BigEndian(bytes, 12, 2) == 0) {
        return false;
    }
    std::size_t at = 8 + std::size_t(headerLength);
    std::uint32_t whole = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t length = BigEndian(bytes, at + 4, 4);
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
    if (const FluidLibrary* fluid = Fluid()) {
        if (const std::filesystem::path configured = ConfiguredSoundfont(*fluid);
            !configured.empty()) {
            sources.soundfonts.push_back(configured);
        }
    }
    sources.soundfonts.push_back(folder / "default-GM.sf2");
    for (const std::filesystem::path& other : SoundfontsIn(folder)) {
        sources.soundfonts.push_back(other);
    }
    sources.audioDrivers = {"pulseaudio", "alsa"};
    return sources;
}

// The synthesiser's objects, released in the reverse order of their making: the
// output first, so that nothing renders from what is being released.
struct Music::Parts {
    const FluidLibrary* fluid = Fluid();
    AfterSynthesis after = AfterSynthesis::KeepLibrary;
    int sampleRate = 44100;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    std::unique_ptr<PulseOutput> pulse;

    // Once the output replays the kept pass: on its thread, which then touches none of this.
    void ReleaseSynthesiser() {
        fluid->fluid_player_stop(player);
        fluid->delete_fluid_player(player);
        fluid->delete_fluid_synth(synth);
        fluid->delete_fluid_settings(settings);
        player = nullptr;
        synth = nullptr;
        settings = nullptr;
        if (after == AfterSynthesis::UnloadLibrary) {
            fluid = nullptr;
            UnloadFluid();
        }
    }

    ~Parts() {
        pulse.reset();
        if (driver != nullptr) {
            fluid->delete_fluid_audio_driver(driver);
        }
        if (player != nullptr) {
            fluid->fluid_player_stop(player);
            fluid->delete_fluid_player(player);
        }
        if (synth != nullptr) {
            fluid->delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            fluid->delete_fluid_settings(settings);
        }
    }
};

Music::Music(AfterSynthesis after) : parts_(std::make_unique<Parts>()) {
    parts_->after = after;
    const FluidLibrary* fluid = parts_->fluid;
    fluid_settings_t* settings = fluid != nullptr ? fluid->new_fluid_settings() : nullptr;
    parts_->settings = settings;
    if (settings == nullptr) {
        return;
    }
    // Only the samples of the instruments the tune uses are read into memory.
    fluid->fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    // The player follows the rendered samples, so the tune keeps time with the output
    // however large its blocks.
    fluid->fluid_settings_setstr(settings, "player.timing-source", "sample");
    // Notes still ringing at the loop point carry on into the repeat.
    fluid->fluid_settings_setint(settings, "player.reset-synth", 0);
    // A light tune of three parts: few voices, and no effects that cost on every
    // sample whether anything sounds or not.
    fluid->fluid_settings_setint(settings, "synth.polyphony", 64);
    fluid->fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid->fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid->fluid_settings_setnum(settings, "synth.gain", 0.5);
    // The General MIDI soundfont's samples are recorded at 22 kHz or below: a higher
    // rate would cost twice the work and memory for nothing heard.
    fluid->fluid_settings_setnum(settings, "synth.sample-rate", 22050);
    double rate = parts_->sampleRate;
    fluid->fluid_settings_getnum(settings, "synth.sample-rate", &rate);
    parts_->sampleRate = int(rate);
    // The synthesiser's own drivers (ALSA) at their largest periods: background music
    // needs no low latency.
    fluid->fluid_settings_setint(settings, "audio.period-size", 8192);
    fluid->fluid_settings_setint(settings, "audio.periods", 4);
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
    const FluidLibrary& fluid = *parts.fluid;
    if ((parts.synth = fluid.new_fluid_synth(parts.settings)) == nullptr) {
        return MusicNoSynthesiser;
    }
    // A file may look whole and still be refused by the loader: then the next one.
    const auto soundfont =
        std::find_if(sources.soundfonts.begin(), sources.soundfonts.end(), [&](const auto& path) {
            return IsWholeSoundfont(path) &&
                   fluid.fluid_synth_sfload(parts.synth, path.c_str(), 1) != FLUID_FAILED;
        });
    if (soundfont == sources.soundfonts.end()) {
        return MusicNoSoundfont;
    }
    parts.player = fluid.new_fluid_player(parts.synth);
    if (parts.player == nullptr ||
        fluid.fluid_player_add_mem(parts.player, tune.data(), tune.size()) != FLUID_OK ||
        fluid.fluid_player_set_loop(parts.player, -1) != FLUID_OK) {
        return MusicPlayerRefused;
    }
    return MusicPlaying;
}

MusicResult Music::Play() {
    return parts_->fluid->fluid_player_play(parts_->player) == FLUID_OK ? MusicPlaying
                                                                        : MusicPlayerRefused;
}

MusicResult Music::OpenOutput(const MusicSources& sources) {
    Parts& parts = *parts_;
    const FluidLibrary& fluid = *parts.fluid;
    for (const std::string& driver : sources.audioDrivers) {
        if (driver == "pulseaudio") {
            PulseSource source{&fluid, parts.synth, parts.player, parts.sampleRate,
                               [&parts] { parts.ReleaseSynthesiser(); }};
            parts.pulse = PulseOutput::Open(std::move(source));
            if (parts.pulse != nullptr) {
                return MusicPlaying;
            }
            continue;
        }
        fluid.fluid_settings_setstr(parts.settings, "audio.driver", driver.c_str());
        fluid.fluid_settings_setstr(parts.settings, "audio.file.name", sources.outputFile.c_str());
        parts.driver = fluid.new_fluid_audio_driver(parts.settings, parts.synth);
        if (parts.driver != nullptr) {
            return MusicPlaying;
        }
    }
    return MusicNoAudioOutput;
}

void Music::Render(std::vector<float>& left, std::vector<float>& right) {
    parts_->fluid->fluid_synth_write_float(parts_->synth, int(left.size()), left.data(), 0, 1,
                                           right.data(), 0, 1);
}

int Music::SampleRate() const {
    return parts_->sampleRate;
}

namespace {

// Sets the PulseAudio property `key` for every stream of this process unless the user
// has, by PULSE_PROP or PULSE_PROP_<key>.
void SetStreamProperty(const char* key, const char* value) {
    const char* given = std::getenv("PULSE_PROP");
    if (given != nullptr && std::strstr(given, key) != nullptr) {
        return;
    }
    ::setenv((std::string("PULSE_PROP_") + key).c_str(), value, 0);
}

} // namespace

void NameMusicStream() {
    // The application's name is the stream's own (see PulseOutput).
    SetStreamProperty("application.icon_name", "org.quarvel.Quarvel");
    SetStreamProperty("media.role", "game");
}

MusicResult StartMusicWith(const MusicSources& sources, std::unique_ptr<Music>& keep,
                           AfterSynthesis after) {
    NameMusicStream();
    auto music = std::make_unique<Music>(after);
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

namespace {

// A start takes tens of milliseconds; one that has not answered after this long waits
// for a sound server that does not answer, and is given up.
constexpr auto StartDeadline = std::chrono::seconds(3);

// The one music of the game and how far its start has come. Never destroyed: the tune
// plays until the process ends, and the end of the process waits for no audio thread.
struct GameMusic {
    std::mutex lock;
    std::condition_variable answered;
    std::unique_ptr<Music> music;
    int result = MusicPlayerRefused;
    bool begun = false;
    bool done = false;
    bool givenUp = false;
};

GameMusic& TheGameMusic() {
    static GameMusic* const game = new GameMusic;
    return *game;
}

void Prepare(GameMusic& game) {
    std::unique_ptr<Music> music;
    const int result = StartMusicWith(DefaultMusicSources(), music, AfterSynthesis::UnloadLibrary);
    if (result != MusicPlaying) {
        // What a failed start had loaded goes back to the system, not only to the heap.
        ::malloc_trim(0);
    }
    std::unique_lock<std::mutex> hold(game.lock);
    if (game.givenUp) {
        hold.unlock();
        music.reset(); // too late: the game was told there is no music
        return;
    }
    game.music = std::move(music);
    game.result = result;
    game.done = true;
    game.answered.notify_all();
}

} // namespace

void PrepareMusic() {
    GameMusic& game = TheGameMusic();
    const std::lock_guard<std::mutex> hold(game.lock);
    if (!game.begun) {
        game.begun = true;
        // While this is still the only thread that changes the environment.
        NameMusicStream();
        std::thread([&game] { Prepare(game); }).detach();
    }
}

int StartMusic() {
    PrepareMusic();
    GameMusic& game = TheGameMusic();
    std::unique_lock<std::mutex> hold(game.lock);
    if (!game.answered.wait_for(hold, StartDeadline, [&game] { return game.done; })) {
        game.givenUp = true;
        game.done = true;
        game.result = MusicNoAudioOutput;
    }
    return game.result;
}

} // namespace quarvel
