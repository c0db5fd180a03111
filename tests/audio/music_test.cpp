// The background music through the real synthesiser and soundfont: every failed
// step gives its own code and leaves nothing behind, and the real tune, rendered
// offline exactly as the game sets the synthesiser up, sounds and repeats.
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

#include "audio/music.h"
#include "support/midi_reader.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteBytes;

// Tests that must get past the tune step use this path, so a failure they see comes from a later
// step.
const fs::path Tune = QUARVEL_MADE_TUNE;

// Linux keeps one entry in this folder per live thread, so the distance to the end iterator is the
// thread count.
std::size_t ThreadCount() {
    return std::size_t(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// What the process writes to standard error while `body` runs.
template <class Body>
std::string StandardErrorOf(Body body) {
    // Text already buffered must go out to the real standard error, or it would be counted as
    // printed by `body`.
    std::fflush(stderr);
    char name[] = "/tmp/quarvel-stderr-XXXXXX";
    const int capture = ::mkstemp(name);
    // The duplicate keeps the original output open while descriptor 2 points at the file. Swapping
    // the descriptor also catches what C libraries write.
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    body();
    // This flush has to come before descriptor 2 is restored, or buffered text would reach the
    // terminal and miss the capture.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(capture);
    const std::string text = testing::ReadBytes(name);
    ::unlink(name);
    return text;
}

// The soundfont the game would use here.
fs::path DefaultSoundfont() {
    for (const fs::path& soundfont : DefaultMusicSources().soundfonts) {
        if (IsWholeSoundfont(soundfont)) {
            return soundfont;
        }
    }
    // Marks the test failed without ending it, so the caller goes on with an empty path.
    ADD_FAILURE() << "no soundfont installed";
    return {};
}

// With no audio drivers listed, a start whose tune and soundfont both load ends in
// MusicNoAudioOutput. The tests therefore read that code as proof that the earlier steps passed,
// and no sound is played.
MusicSources Sources(std::vector<fs::path> tunes) {
    MusicSources sources = DefaultMusicSources();
    sources.tunes = std::move(tunes);
    sources.audioDrivers = {};
    return sources;
}

TEST(Music, EachFailedStepHasItsCodeAndLeavesNothingRunning) {
    TempFolder folder;
    std::mt19937 noise(9);
    std::string random(4096, '\0');
    for (char& c : random) {
        c = char(noise());
    }
    WriteBytes(folder / "random.mid", random);
    WriteBytes(folder / "empty.mid", "");
    // The length is given because the literal holds NUL bytes. The header announces 6 bytes of
    // data and only 2 follow.
    WriteBytes(folder / "short-header.mid", std::string("MThd\0\0\0\x06\0\x01", 10));
    // The header promises 2 tracks, and a single complete one follows: 14 bytes of header, 8 of
    // track header and 4 of events make 26.
    WriteBytes(folder / "missing-track.mid",
               std::string("MThd\0\0\0\x06\0\x01\0\x02\x01\xe0MTrk\0\0\0\x04\0\xff\x2f\0", 26));
    std::string cutSoundfont = testing::ReadBytes(DefaultSoundfont());
    // The first half keeps the genuine opening bytes, so looking at the start of the file alone
    // would not reject it.
    cutSoundfont.resize(cutSoundfont.size() / 2);
    WriteBytes(folder / "cut.sf2", cutSoundfont);
    // One track is promised and present, but it declares 0x40 = 64 bytes and holds 4.
    WriteBytes(folder / "cut-track.mid",
               std::string("MThd\0\0\0\x06\0\x00\0\x01\x01\xe0MTrk\0\0\0\x40\0\xff\x2f\0", 26));

    struct Case {
        const char* what;
        MusicSources sources;
        MusicResult result;
    };
    MusicSources noSoundfont = Sources({Tune});
    // All four candidates have to be passed over: a missing file, random bytes, half a soundfont
    // and a folder.
    noSoundfont.soundfonts = {folder / "none.sf2", folder / "random.mid", folder / "cut.sf2",
                              folder.Path()};
    const Case cases[] = {
        {"no tune anywhere", Sources({folder / "BGM.mid", folder / "nowhere" / "BGM.mid"}),
         MusicNoTune},
        {"a folder named like the tune", Sources({folder.Path()}), MusicNoTune},
        {"random bytes", Sources({folder / "random.mid"}), MusicNotMidi},
        {"an empty file", Sources({folder / "empty.mid"}), MusicNotMidi},
        {"a truncated header", Sources({folder / "short-header.mid"}), MusicNotMidi},
        {"fewer tracks than the header says", Sources({folder / "missing-track.mid"}),
         MusicNotMidi},
        {"a track cut short", Sources({folder / "cut-track.mid"}), MusicNotMidi},
        {"no soundfont", noSoundfont, MusicNoSoundfont},
        {"no audio output", Sources({Tune}), MusicNoAudioOutput},
    };
    MusicSources unknownDriver = Sources({Tune});
    unknownDriver.audioDrivers = {"no-such-driver"};

    // Counted before the first start, so a thread left by any case shows in that case and in the
    // ones after it.
    const std::size_t threads = ThreadCount();
    for (const Case& c : cases) {
        std::unique_ptr<Music> kept;
        // No case expects this value, so a result that was never assigned fails the comparison.
        MusicResult result = MusicPlaying;
        const std::string printed =
            StandardErrorOf([&] { result = StartMusicWith(c.sources, kept); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(kept, nullptr) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_EQ(ThreadCount(), threads) << c.what;
    }
    // Run outside the table because only the code and the thread count are checked here, not what
    // is printed.
    std::unique_ptr<Music> kept;
    EXPECT_EQ(StartMusicWith(unknownDriver, kept), MusicNoAudioOutput);
    EXPECT_EQ(ThreadCount(), threads);
}

TEST(Music, TheTuneIsTakenFromTheFirstPlaceThatHasIt) {
    TempFolder folder;
    // The file exists but is not MIDI, which tells a search that stops at the first existing file
    // from one that goes on to the first that loads.
    WriteBytes(folder / "BGM.mid", "not a tune");
    std::unique_ptr<Music> kept;
    EXPECT_EQ(StartMusicWith(Sources({folder / "missing.mid", Tune}), kept), MusicNoAudioOutput)
        << "the real tune, found second, loads";
    EXPECT_EQ(StartMusicWith(Sources({folder / "BGM.mid", Tune}), kept), MusicNotMidi)
        << "the first file found is the one used";
}

// Whatever this machine's sound: the game's own outputs either play or fail, and in
// neither case does anything reach the terminal.
TEST(Music, RealOutputsPrintNothing) {
    MusicSources sources = DefaultMusicSources();
    sources.tunes = {Tune};
    std::unique_ptr<Music> kept;
    MusicResult result = MusicPlayerRefused;
    const std::string printed = StandardErrorOf([&] { result = StartMusicWith(sources, kept); });
    EXPECT_TRUE(result == MusicPlaying || result == MusicNoAudioOutput) << result;
    EXPECT_EQ(kept != nullptr, result == MusicPlaying);
    EXPECT_EQ(printed, "");
}

// The latest tick of any track, times microseconds per quarter note, over ticks per quarter: 960
// ticks at 480 a quarter and 500000 give 1 s. One tempo, the last one read, is applied to the
// whole tune.
double TuneSeconds() {
    const testing::MidiFile midi = testing::ReadMidi(testing::ReadBytes(Tune));
    double perQuarter = 500000;
    std::uint32_t end = 0;
    for (const auto& track : midi.tracks) {
        for (const auto& event : track.events) {
            if (event.status == 0xff && event.metaType == 0x51) {
                // Three bytes, highest first: 07 A1 20 gives 458752 + 41216 + 32 = 500000. The
                // casts keep bytes of 0x80 and up from counting as negative.
                perQuarter = (std::uint8_t(event.data[0]) << 16) |
                             (std::uint8_t(event.data[1]) << 8) | std::uint8_t(event.data[2]);
            }
            end = std::max(end, event.tick);
        }
    }
    return end * perQuarter / midi.division / 1e6;
}

TEST(Music, RenderedTuneSoundsThroughoutAndRepeatsWithoutAGap) {
    Music music;
    // The steps are called one by one because StartMusicWith would end in MusicNoAudioOutput with
    // these sources. Here the test itself pulls the samples through Render.
    ASSERT_EQ(music.Load(Sources({Tune})), MusicPlaying);
    ASSERT_EQ(music.Play(), MusicPlaying);
    ASSERT_EQ(music.Started(), MusicPlaying);
    const double tuneSeconds = TuneSeconds();
    const int rate = music.SampleRate();
    // The extra 12 s carry the render over the seam and into the repeat.
    const double renderSeconds = tuneSeconds + 12;

    // Loudness of every quarter of a second.
    std::vector<double> rms;
    const int window = rate / 4;
    std::vector<float> left(static_cast<std::size_t>(window));
    std::vector<float> right(static_cast<std::size_t>(window));
    for (int w = 0; w < int(renderSeconds * 4); ++w) {
        music.Render(left, right);
        double sum = 0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            sum += double(left[i]) * left[i] + double(right[i]) * right[i];
        }
        // Root mean square over both channels, hence twice the window: a constant 0.5 on each side
        // gives 0.5.
        rms.push_back(std::sqrt(sum / (2.0 * window)));
    }
    const int tuneWindows = int(tuneSeconds * 4);
    double loudest = 0;
    // Only windows of the first pass count, so a loud repeat cannot make up for a silent tune.
    for (int w = 0; w < tuneWindows; ++w) {
        loudest = std::max(loudest, rms[std::size_t(w)]);
    }
    EXPECT_GT(loudest, 0.02) << "clearly not silent";
    // A tenth of the loudness asked above: soft passages pass, while a window of silence fails, at
    // the seam as anywhere else.
    constexpr double Floor = 0.002;
    for (int w = 0; w < int(rms.size()); ++w) {
        EXPECT_GT(rms[std::size_t(w)], Floor)
            << "quiet at " << w / 4.0 << " s of a " << tuneSeconds << " s tune";
    }
}

} // namespace
} // namespace quarvel
