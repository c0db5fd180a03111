// Background music: "BGM.mid" played by a General MIDI synthesiser in its own audio
// thread, repeating without end. Started once; the game never touches it again.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarvel {

// What StartMusic answers: 0 when the tune plays, otherwise the first step that failed.
enum MusicResult : int {
    MusicPlaying = 0,
    MusicNoTune = 1,
    MusicNotMidi = 2,
    MusicNoSoundfont = 3,
    MusicNoAudioOutput = 4,
    MusicPlayerRefused = 5,
    MusicNoSynthesiser = 6,
};

// Where the tune and the soundfont are looked for, in order, and the audio outputs tried.
struct MusicSources {
    std::vector<std::filesystem::path> tunes;
    std::vector<std::filesystem::path> soundfonts;
    std::vector<std::string> audioDrivers;
};

// The game's places: "BGM.mid" in the current folder, beside the executable, in the
// installed data folder; the synthesiser's configured soundfont, Debian's default
// General MIDI one, any other in its folder; PulseAudio, then ALSA.
MusicSources DefaultMusicSources();

// True when the bytes are a standard MIDI file: a header chunk and whole track chunks.
bool IsStandardMidi(const std::string& bytes);

// True when the file is a SoundFont 2 whose RIFF chunks are all there, whole.
bool IsWholeSoundfont(const std::filesystem::path& path);

// A synthesiser with the tune loaded and set to repeat, and optionally an audio
// output. Everything it holds is released with it.
class Music {
public:
    Music();
    ~Music();
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    // Finds and checks the tune and a soundfont and makes the synthesiser;
    // MusicPlaying when all is there.
    MusicResult Load(const MusicSources& sources);
    // Opens the first audio output that works.
    MusicResult OpenOutput(const std::vector<std::string>& drivers);
    // Reads the soundfont on a thread of its own and then starts the tune.
    MusicResult Play();
    // Waits until the soundfont is read; MusicPlaying once the tune has started.
    MusicResult Started();

    // Renders the next frames without an audio output, as the output thread would.
    void Render(std::vector<float>& left, std::vector<float>& right);
    int SampleRate() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// Starts the music with `sources`; on success `keep` holds it, otherwise nothing is
// left open or running.
MusicResult StartMusicWith(const MusicSources& sources, std::unique_ptr<Music>& keep);

// Begins starting the game's music on a thread of its own, so that the work is done
// while the program starts; StartMusic then only waits for its answer.
void PrepareMusic();

// Starts the game's music once, for the rest of the process, or waits for the start
// that PrepareMusic began. Never prints; a non-zero answer means a silent game.
int StartMusic();

} // namespace quarvel
