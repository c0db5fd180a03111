// Background music: "BGM.mid" played by libfluidsynth into a PulseAudio stream (or
// through the synthesiser's ALSA driver), repeating without end. Started once; the game never
// touches it again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarvel {

// What StartMusicWith answers: 0 when the tune plays, otherwise the first step that failed.
enum MusicResult : int {
    MusicPlaying = 0,
    MusicNoTune = 1,
    MusicNotMidi = 2,
    MusicNoSoundfont = 3,
    MusicNoAudioOutput = 4,
    MusicPlayerRefused = 5,
    MusicNoSynthesiser = 6,
    MusicTuneTooLarge = 7,
};

// A background tune is a few kilobytes; a larger file is not read at all, so that a
// pathological one cannot take the game's memory or its music thread.
constexpr std::uintmax_t MaxTuneBytes = 4u << 20;

// Where the tune and the soundfont are looked for, in order, and the audio outputs
// tried: "pulseaudio" is the game's own PulseAudio stream, any other name one of the
// synthesiser's drivers ("file" writes to `outputFile`).
struct MusicSources {
    std::vector<std::filesystem::path> tunes;
    std::vector<std::filesystem::path> soundfonts;
    std::vector<std::string> audioDrivers;
    std::filesystem::path outputFile;
};

// The game's places: "BGM.mid" in the current folder, beside the executable, in the
// data folder of the executable's own prefix (<executable>/../share/quarvel), in the
// data folder configured at build time; the small General MIDI soundfont the game is
// made with, the synthesiser's configured one, Debian's default, any other in its
// folder; PulseAudio, then ALSA.
MusicSources DefaultMusicSources();

// True when the bytes are a standard MIDI file: a header chunk and whole track chunks.
bool IsStandardMidi(const std::string& bytes);

// True when the file is a SoundFont 2 whose RIFF chunks are all there, whole.
bool IsWholeSoundfont(const std::filesystem::path& path);

// Gives the game's sound stream its icon and media role for the desktop's mixer
// through PULSE_PROP_* variables, keeping what the user has set in PULSE_PROP or those
// variables (the stream names itself "Quarvel" unless PULSE_PROP names it). Changes
// the environment: call while the process has no other thread.
void NameMusicStream();

// A synthesiser with the tune loaded and set to repeat, and optionally an audio
// output rendering it. Everything it holds is released with it.
class Music {
public:
    Music();
    ~Music();
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Finds and checks the tune and a soundfont, makes the synthesiser and reads the
    // soundfont into it; MusicPlaying when all is there.
    MusicResult Load(const MusicSources& sources);
    // Starts the tune from its beginning; it advances as its sound is rendered.
    MusicResult Play();
    // Opens the first audio output that works, which then renders on a thread of its own.
    MusicResult OpenOutput(const MusicSources& sources);

    // Renders the next frames without an audio output, as the output's thread would.
    void Render(std::vector<float>& left, std::vector<float>& right);
    int SampleRate() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Starts the music with `sources`; on success `keep` holds it, playing, otherwise
// nothing is left open or running. Never prints.
MusicResult StartMusicWith(const MusicSources& sources, std::unique_ptr<Music>& keep);

// Starts the game's music with DefaultMusicSources on a thread of its own and returns
// at once: connecting to a sound server may wait as long as the server does. The
// game plays on whatever happens there; a failed start is a silent game. Once only.
void StartMusic();

} // namespace quarvel
