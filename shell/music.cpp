// The background tune through libfluidsynth. The synthesiser's own log, and the
// sound libraries' error lines, are silenced: a game without sound simply plays on.
#include "shell/music.h"

#include <algorithm>
#include <alsa/asoundlib.h>
#include <array>
#include <fluidsynth.h>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quarvel {
namespace {

// Set to true to see the synthesiser's messages while working on the music.
constexpr bool ShowSynthLog = false;

// The parameters match ALSA's error handler type, variadic tail included, or it could not be
// installed; the empty body drops the message.
void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}

void SilenceSoundLibraries() {
    if (!ShowSynthLog) {
        // A null log function mutes that level. The setting belongs to the whole process, not to
        // one synthesiser, so repeating the call changes nothing.
        for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
        snd_lib_error_set_handler(IgnoreAlsaError);
    }
}

// Leaves `bytes` alone when the path is missing or is a folder, so a search can go on to the next
// path. An empty file counts as read and is left for IsStandardMidi to turn down.
bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The caller makes sure that `at + size` stays within `bytes` and that `size` is at most 4, the
// width of the result.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        // Without the cast a byte from 0x80 up would be sign-extended where char is signed and
        // would set all the higher bits. The bytes 01 e0 give 1 << 8 | 0xe0 = 480.
        value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(i)]);
    }
    return value;
}

// On failure the path is empty, and joining a file name to it gives the bare name, which means the
// current folder.
std::filesystem::path ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// The soundfont the synthesiser is configured with, if that file exists.
std::filesystem::path ConfiguredSoundfont() {
    fluid_settings_t* settings = new_fluid_settings();
    std::array<char, 4096> path{};
    const bool found =
        settings != nullptr && fluid_settings_copystr(settings, "synth.default-soundfont",
                                                      path.data(), int(path.size())) == FLUID_OK;
    delete_fluid_settings(settings);
    return found ? std::filesystem::path(path.data()) : std::filesystem::path();
}

// A folder that is missing or cannot be opened gives an empty list, since the error code keeps the
// iterator from throwing. The extension test is case-sensitive, so ".SF2" is passed over.
std::vector<std::filesystem::path> SoundfontsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".sf2" || extension == ".sf3") {
            found.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the same files give the same choice on each
    // run.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

// Checks only the chunk structure, not the events inside the tracks. The 14 bytes are the shortest
// header: a four-byte name, a four-byte length and three two-byte fields.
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
    // The header may declare more than six bytes, so the first chunk is found from its length. A
    // length reaching past the end skips the loop and fails the last test.
    std::size_t at = 8 + std::size_t(headerLength);
    std::uint32_t whole = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t length = BigEndian(bytes, at + 4, 4);
        // The loop condition keeps this subtraction from wrapping, and comparing this way avoids
        // adding an untested length to `at`.
        if (length > bytes.size() - at - 8) {
            return false; // cut short
        }
        // Chunks of other types are stepped over without counting as tracks.
        whole += bytes.compare(at, 4, "MTrk") == 0 ? 1 : 0;
        at += 8 + length;
    }
    // One to seven stray bytes at the end stop the loop with `at` short of the size, so they are
    // refused too. A single track of 4 bytes moves `at` from 14 to 26, which must be the file's
    // size.
    return whole == tracks && at == bytes.size();
}

// Each list is in order of preference, since Load and OpenOutput stop at the first entry that
// works.
MusicSources DefaultMusicSources() {
    MusicSources sources;
    const std::filesystem::path name = "BGM.mid";
    sources.tunes = {name, ExecutableFolder() / name,
                     std::filesystem::path(QUARVEL_DATA_DIR) / name};
    // Needed before ConfiguredSoundfont, which already creates synthesiser settings while no Music
    // has been constructed yet.
    SilenceSoundLibraries();
    if (const std::filesystem::path configured = ConfiguredSoundfont(); !configured.empty()) {
        sources.soundfonts.push_back(configured);
    }
    const std::filesystem::path folder = "/usr/share/sounds/sf2";
    sources.soundfonts.push_back(folder / "default-GM.sf2");
    // The default soundfont may turn up here a second time. That is harmless: Load gets to the
    // repeat only if the first try failed.
    for (const std::filesystem::path& other : SoundfontsIn(folder)) {
        sources.soundfonts.push_back(other);
    }
    sources.audioDrivers = {"pulseaudio", "alsa"};
    return sources;
}

// The synthesiser's objects, released in the reverse order of their making.
struct Music::Parts {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* output = nullptr;
    std::string tune;

    // The output goes first because it draws samples from the synthesiser; then the player, which
    // drives the synthesiser, and last the settings both were built from. Null checks let this run
    // after Load or OpenOutput stopped halfway. `tune` outlives the player, as members are
    // destroyed after this body.
    ~Parts() {
        if (output != nullptr) {
            delete_fluid_audio_driver(output);
        }
        if (player != nullptr) {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
};

// The options are set here so that they are in place before Load creates the synthesiser from
// them. If the settings cannot be made, the object still exists and Load reports the failure.
Music::Music() : parts_(std::make_unique<Parts>()) {
    SilenceSoundLibraries();
    fluid_settings_t* settings = parts_->settings = new_fluid_settings();
    if (settings == nullptr) {
        return;
    }
    // Only the samples of the instruments the tune uses are read into memory.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    // The player follows the rendered samples, so the tune keeps time with the output.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    // Notes still ringing at the loop point carry on into the repeat.
    fluid_settings_setint(settings, "player.reset-synth", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
}

// Defined here because the unique_ptr needs the complete Parts to delete it.
Music::~Music() = default;

// Expects a fresh Music: `synth` and `player` are assigned without releasing earlier ones. On
// failure, what was made stays in `parts_` until the Music is destroyed.
MusicResult Music::Load(const MusicSources& sources) {
    Parts& parts = *parts_;
    // The search fills `parts.tune` as it goes and ends at the first file read. If that file is
    // not MIDI, later paths are not tried.
    const auto tune = std::find_if(sources.tunes.begin(), sources.tunes.end(),
                                   [&](const auto& path) { return ReadFile(path, parts.tune); });
    if (tune == sources.tunes.end()) {
        return MusicNoTune;
    }
    if (!IsStandardMidi(parts.tune)) {
        return MusicNotMidi;
    }
    // Missing settings or a missing synthesiser share the soundfont's result code.
    if (parts.settings == nullptr || (parts.synth = new_fluid_synth(parts.settings)) == nullptr) {
        return MusicNoSoundfont;
    }
    const auto loaded =
        std::find_if(sources.soundfonts.begin(), sources.soundfonts.end(), [&](const auto& path) {
            std::error_code error;
            // Only real soundfonts reach the loader, whose other loaders complain aloud.
            return std::filesystem::is_regular_file(path, error) &&
                   fluid_is_soundfont(path.c_str()) != 0 &&
                   fluid_synth_sfload(parts.synth, path.c_str(), 1) != FLUID_FAILED;
        });
    if (loaded == sources.soundfonts.end()) {
        return MusicNoSoundfont;
    }
    // The player comes after the soundfont, so it is never made for a synthesiser with no
    // instruments. A loop count of -1 repeats the tune without end.
    parts.player = new_fluid_player(parts.synth);
    if (parts.player == nullptr ||
        fluid_player_add_mem(parts.player, parts.tune.data(), parts.tune.size()) != FLUID_OK ||
        fluid_player_set_loop(parts.player, -1) != FLUID_OK) {
        return MusicPlayerRefused;
    }
    return MusicPlaying;
}

// Needs a successful Load, as the driver is built on its synthesiser. An empty list returns
// MusicNoAudioOutput at once.
MusicResult Music::OpenOutput(const std::vector<std::string>& drivers) {
    for (const std::string& driver : drivers) {
        fluid_settings_setstr(parts_->settings, "audio.driver", driver.c_str());
        parts_->output = new_fluid_audio_driver(parts_->settings, parts_->synth);
        if (parts_->output != nullptr) {
            return MusicPlaying;
        }
    }
    return MusicNoAudioOutput;
}

MusicResult Music::Play() {
    return fluid_player_play(parts_->player) == FLUID_OK ? MusicPlaying : MusicPlayerRefused;
}

// `right` must be at least as long as `left`, whose size sets the frame count. Since the player is
// timed by samples, each call also moves the tune on.
void Music::Render(std::vector<float>& left, std::vector<float>& right) {
    fluid_synth_write_float(parts_->synth, int(left.size()), left.data(), 0, 1, right.data(), 0, 1);
}

int Music::SampleRate() const {
    double rate = 44100;
    fluid_settings_getnum(parts_->settings, "synth.sample-rate", &rate);
    return int(rate);
}

// MusicPlaying doubles as "go on" between the steps. On failure `keep` is untouched and the local
// Music releases whatever had been made.
MusicResult StartMusicWith(const MusicSources& sources, std::unique_ptr<Music>& keep) {
    auto music = std::make_unique<Music>();
    MusicResult result = music->Load(sources);
    if (result == MusicPlaying) {
        result = music->OpenOutput(sources.audioDrivers);
    }
    if (result == MusicPlaying) {
        result = music->Play();
    }
    if (result == MusicPlaying) {
        keep = std::move(music);
    }
    return result;
}

int StartMusic() {
    // Kept until the process ends; the game never stops or restarts it.
    static std::unique_ptr<Music> music;
    // A failed start leaves this null, so a later call tries everything again.
    if (music) {
        return MusicPlaying;
    }
    return StartMusicWith(DefaultMusicSources(), music);
}

} // namespace quarvel
