// The background music through the real synthesiser and soundfont: every failed
// step gives its own code and leaves nothing behind, and the real tune, rendered
// offline exactly as the game sets the synthesiser up, sounds and repeats.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

#include "qt/music.h"

#include "support/midi_reader.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteBytes;

const fs::path Tune = QUARVEL_MADE_TUNE;

// Linux lists one entry per thread of the process in this folder, so comparing two counts shows
// whether a step left a thread running.
std::size_t ThreadCount() {
    return std::size_t(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// What the process writes to standard output and standard error while `body` runs.
template <class Body>
std::string PrintedBy(Body body) {
    // Text already waiting in the buffers is sent to its old destination first. Otherwise it would
    // be written after the switch and be counted as printed by `body`.
    std::fflush(stdout);
    std::fflush(stderr);
    char name[] = "/tmp/quarvel-printed-XXXXXX";
    const int capture = ::mkstemp(name);
    // The switch is made on the descriptors and not on the C++ streams, so it also catches what a
    // library prints through C stdio or by writing to descriptor 1 or 2 directly.
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    ::dup2(capture, 1);
    ::dup2(capture, 2);
    body();
    // Flushed while the descriptors still point at the file, or the text held in the buffers would
    // escape to the terminal and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(capture);
    const std::string text = testing::ReadBytes(name);
    ::unlink(name);
    return text;
}

// Least significant byte first, as RIFF sizes are stored: 10 becomes the bytes 0a 00 00 00.
std::string Little(std::uint32_t value) {
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

// The size field counts the data alone, without the type and the size itself: the 4 bytes of
// "ifil" give a size of 4 in a chunk of 12 bytes.
std::string RiffChunk(const std::string& type, const std::string& data) {
    return type + Little(std::uint32_t(data.size())) + data + (data.size() % 2 ? "\0" : "");
}

// A soundfont whose RIFF lists are all there and whole, holding nothing a loader takes.
std::string HollowSoundfont() {
    // Strings with zero bytes in them are given a length, as they would otherwise end at the first
    // zero. A preset header record takes 38 bytes in this format, so the 10 bytes of "phdr" do not
    // hold even one.
    const std::string body =
        "sfbk" + RiffChunk("LIST", "INFO" + RiffChunk("ifil", std::string("\2\0\1\0", 4))) +
        RiffChunk("LIST", "sdta" + RiffChunk("smpl", std::string(100, '\0'))) +
        RiffChunk("LIST", "pdta" + RiffChunk("phdr", std::string(10, '\1')));
    return "RIFF" + Little(std::uint32_t(body.size())) + body;
}

// Most significant byte first, as MIDI files store their numbers: 6 becomes 00 00 00 06.
std::string Big(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

// A valid one-track standard MIDI file of exactly `size` bytes: a text event pads it.
std::string MidiOfSize(std::size_t size) {
    const std::string header = "MThd" + Big(6) + std::string("\0\0\0\x01\x01\xe0", 6);
    const std::string end("\0\xff\x2f\0", 4);
    // The length field grows with the text, so the fitting text is searched for. All else takes 29
    // bytes: for a size of 1000 the text is 969 bytes and its length takes 2. A few sizes cannot
    // be met, such as 158, where 127 bytes of text give 157 and 128 give 159. The size must be at
    // least 40, as the subtraction is unsigned.
    for (std::size_t text = size - 40; text < size; ++text) {
        std::string length(1, char(text & 0x7f));
        for (std::size_t v = text >> 7; v != 0; v >>= 7) {
            // A length is written in groups of seven bits, the highest first, with the top bit set
            // on all but the last byte: 969 is 7 * 128 + 73 and becomes 87 49.
            length.insert(length.begin(), char(0x80 | (v & 0x7f)));
        }
        const std::string track =
            std::string("\0\xff\x01", 3) + length + std::string(text, 'x') + end;
        if (header.size() + 8 + track.size() == size) {
            return header + "MTrk" + Big(std::uint32_t(track.size())) + track;
        }
    }
    ADD_FAILURE() << "no MIDI file of " << size << " bytes";
    return {};
}

// The soundfont the game would use here.
fs::path DefaultSoundfont() {
    for (const fs::path& soundfont : DefaultMusicSources().soundfonts) {
        if (IsWholeSoundfont(soundfont)) {
            return soundfont;
        }
    }
    ADD_FAILURE() << "no soundfont installed";
    return {};
}

MusicSources Sources(std::vector<fs::path> tunes) {
    MusicSources sources = DefaultMusicSources();
    sources.tunes = std::move(tunes);
    // Without a driver a tune that passes all the earlier steps ends in MusicNoAudioOutput, which
    // lets tests check the loading without making a sound.
    sources.audioDrivers = {};
    return sources;
}

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // The old value is copied, because the pointer from getenv() may no longer hold after
            // setenv(). `had_` tells a variable that was empty from one that was not set, so that
            // the destructor can restore either.
            old_ = old;
            had_ = true;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A real output that needs no sound server: the synthesiser's file writer, which
// renders on a thread of its own as a sound card's driver does.
MusicSources ToFile(MusicSources sources, const fs::path& file) {
    sources.audioDrivers = {"file"};
    sources.outputFile = file;
    return sources;
}

TEST(Music, EachFailedStepHasItsCodeAndLeavesNothingRunningOrPrinted) {
    TempFolder folder;
    std::mt19937 noise(9);
    std::string random(4096, '\0');
    for (char& c : random) {
        c = char(noise());
    }
    WriteBytes(folder / "random.mid", random);
    WriteBytes(folder / "empty.mid", "");
    WriteBytes(folder / "short-header.mid", std::string("MThd\0\0\0\x06\0\x01", 10));
    WriteBytes(folder / "missing-track.mid",
               std::string("MThd\0\0\0\x06\0\x01\0\x02\x01\xe0MTrk\0\0\0\x04\0\xff\x2f\0", 26));
    std::string cutSoundfont = testing::ReadBytes(DefaultSoundfont());
    // Half of a real soundfont still begins correctly, but its contents are shorter than its
    // header says.
    cutSoundfont.resize(cutSoundfont.size() / 2);
    WriteBytes(folder / "cut.sf2", cutSoundfont);
    WriteBytes(folder / "hollow.sf2", HollowSoundfont());
    ASSERT_TRUE(IsWholeSoundfont(folder / "hollow.sf2")) << "the fixture passes the header check";
    WriteBytes(folder / "cut-track.mid",
               std::string("MThd\0\0\0\x06\0\x00\0\x01\x01\xe0MTrk\0\0\0\x40\0\xff\x2f\0", 26));
    WriteBytes(folder / "huge.mid", MidiOfSize(MaxTuneBytes + 1));
    // Proves that the file is a valid tune, so that its size is the only reason left for refusing
    // it.
    ASSERT_TRUE(IsStandardMidi(testing::ReadBytes(folder / "huge.mid")));
    const fs::path written = folder / "out.wav";

    struct Case {
        const char* what;
        MusicSources sources;
        MusicResult result;
    };
    // The cases about tunes and soundfonts use the file writer as an output that works, so their
    // failure cannot come from the sound.
    MusicSources noSoundfont = ToFile(Sources({Tune}), written);
    noSoundfont.soundfonts = {folder / "none.sf2", folder / "random.mid", folder / "cut.sf2",
                              folder.Path()};
    MusicSources hollowSoundfont = ToFile(Sources({Tune}), written);
    hollowSoundfont.soundfonts = {folder / "hollow.sf2"};
    MusicSources noServer = Sources({Tune});
    noServer.audioDrivers = {"pulseaudio"};
    MusicSources unknownDriver = Sources({Tune});
    unknownDriver.audioDrivers = {"no-such-driver"};
    const Case cases[] = {
        {"no tune anywhere",
         ToFile(Sources({folder / "BGM.mid", folder / "nowhere" / "BGM.mid"}), written),
         MusicNoTune},
        {"a folder named like the tune", ToFile(Sources({folder.Path()}), written), MusicNoTune},
        {"random bytes", ToFile(Sources({folder / "random.mid"}), written), MusicNotMidi},
        {"an empty file", ToFile(Sources({folder / "empty.mid"}), written), MusicNotMidi},
        {"a truncated header", ToFile(Sources({folder / "short-header.mid"}), written),
         MusicNotMidi},
        {"fewer tracks than the header says",
         ToFile(Sources({folder / "missing-track.mid"}), written), MusicNotMidi},
        {"a track cut short", ToFile(Sources({folder / "cut-track.mid"}), written), MusicNotMidi},
        {"a valid tune over the size limit", ToFile(Sources({folder / "huge.mid"}), written),
         MusicTuneTooLarge},
        {"no whole soundfont", noSoundfont, MusicNoSoundfont},
        {"a whole-looking soundfont the loader refuses", hollowSoundfont, MusicNoSoundfont},
        {"no audio output", Sources({Tune}), MusicNoAudioOutput},
        {"no sound server", noServer, MusicNoAudioOutput},
        {"an unknown driver", unknownDriver, MusicNoAudioOutput},
    };

    // No server is found, and none is started for the occasion.
    const ScopedVariable server("PULSE_SERVER",
                                ("unix:" + (folder / "no-server").string()).c_str());
    const std::size_t threads = ThreadCount();
    for (const Case& c : cases) {
        std::unique_ptr<Music> kept;
        MusicResult result = MusicPlaying;
        // Only the call itself is captured. The checks come after it, so that their own failure
        // messages still reach the terminal. `result` starts as MusicPlaying, which no case
        // expects.
        const std::string printed = PrintedBy([&] { result = StartMusicWith(c.sources, kept); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(kept, nullptr) << c.what;
        EXPECT_EQ(printed, "") << c.what;
        EXPECT_EQ(ThreadCount(), threads) << c.what;
    }
}

TEST(Music, PlayingMeansTheOutputRendersTheTuneUntilReleased) {
    TempFolder folder;
    const std::size_t threads = ThreadCount();
    std::unique_ptr<Music> kept;
    MusicResult result = MusicNoTune;
    const std::string printed = PrintedBy(
        [&] { result = StartMusicWith(ToFile(Sources({Tune}), folder / "out.wav"), kept); });
    EXPECT_EQ(result, MusicPlaying);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(printed, "");
    EXPECT_GT(ThreadCount(), threads) << "the output renders on a thread of its own";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A plain WAV header is 44 bytes long, so a larger file holds rendered sound. The limit of ten
    // seconds keeps a silent output from hanging the test.
    while (fs::file_size(folder / "out.wav") <= 44 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(fs::file_size(folder / "out.wav"), 44u) << "sound follows the file's header";
    kept.reset();
    EXPECT_EQ(ThreadCount(), threads);
}

TEST(Music, ATuneAtTheSizeLimitIsRead) {
    TempFolder folder;
    // The limit itself is still allowed: this size loads, while one byte more gives
    // MusicTuneTooLarge in the test of the failed steps.
    WriteBytes(folder / "large.mid", MidiOfSize(MaxTuneBytes));
    std::unique_ptr<Music> kept;
    EXPECT_EQ(StartMusicWith(Sources({folder / "large.mid"}), kept), MusicNoAudioOutput)
        << "read, checked and loaded; only the output is missing";
}

TEST(Music, TheTuneIsTakenFromTheFirstPlaceThatHasIt) {
    TempFolder folder;
    WriteBytes(folder / "BGM.mid", "not a tune");
    std::unique_ptr<Music> kept;
    EXPECT_EQ(StartMusicWith(Sources({folder / "missing.mid", Tune}), kept), MusicNoAudioOutput)
        << "the real tune, found second, loads";
    // A place is passed over only when its file is missing. One that is there but is not a tune
    // ends the search with an error, even though a good tune comes next in the list.
    EXPECT_EQ(StartMusicWith(Sources({folder / "BGM.mid", Tune}), kept), MusicNotMidi)
        << "the first file found is the one used";
}

TEST(Music, TheInstalledTuneIsLookedForBesideTheExecutablesPrefix) {
    // For an executable at /opt/bin/game the tune is looked for at /opt/share/quarvel/BGM.mid.
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    const std::vector<fs::path> tunes = DefaultMusicSources().tunes;
    EXPECT_NE(std::find(tunes.begin(), tunes.end(),
                        executable.parent_path().parent_path() / "share" / "quarvel" / "BGM.mid"),
              tunes.end());
    EXPECT_EQ(tunes.front(), fs::path("BGM.mid")) << "the current folder first";
}

// Whatever this machine's sound: the game's own outputs either play or fail, and in
// neither case does anything reach the terminal.
TEST(Music, RealOutputsPrintNothing) {
    MusicSources sources = DefaultMusicSources();
    sources.tunes = {Tune};
    std::unique_ptr<Music> kept;
    // Starts as a code that the check below does not accept, so a result that was never set would
    // fail.
    MusicResult result = MusicPlayerRefused;
    const std::string printed = PrintedBy([&] { result = StartMusicWith(sources, kept); });
    EXPECT_TRUE(result == MusicPlaying || result == MusicNoAudioOutput) << result;
    EXPECT_EQ(kept != nullptr, result == MusicPlaying);
    EXPECT_EQ(printed, "");
}

double TuneSeconds() {
    const testing::MidiFile midi = testing::ReadMidi(testing::ReadBytes(Tune));
    // MIDI's default of 500000 microseconds per quarter note, used until a tempo event replaces
    // it. The last tempo found is applied to the whole length, so the sum counts on a tune with
    // one tempo. With 480 ticks per quarter, an end at tick 960 gives 960 * 500000 / 480 / 1e6 = 1
    // second.
    double perQuarter = 500000;
    std::uint32_t end = 0;
    for (const auto& track : midi.tracks) {
        for (const auto& event : track.events) {
            if (event.status == 0xff && event.metaType == 0x51) {
                // The bytes are made unsigned before they are joined, since a plain char may be
                // signed and a value from 0x80 up would spoil the sum.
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
    ASSERT_EQ(music.Load(Sources({Tune})), MusicPlaying);
    ASSERT_EQ(music.Play(), MusicPlaying);
    const double tuneSeconds = TuneSeconds();
    const int rate = music.SampleRate();
    // The 12 seconds beyond the tune's end take in the start of the second pass, so a pause
    // between the two would show up as a quiet window. No output is open here: the test draws the
    // samples itself, without waiting for real time.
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
        // The root of the mean square over both channels, which is why the sum is divided by twice
        // the number of frames. At a rate of 44100 a window is 11025 frames.
        rms.push_back(std::sqrt(sum / (2.0 * window)));
    }
    const int tuneWindows = int(tuneSeconds * 4);
    double loudest = 0;
    // Only the first pass is searched for the loudest window, while the check against the floor
    // below covers all of them, the seam included.
    for (int w = 0; w < tuneWindows; ++w) {
        loudest = std::max(loudest, rms[std::size_t(w)]);
    }
    EXPECT_GT(loudest, 0.02) << "clearly not silent";
    constexpr double Floor = 0.002;
    for (int w = 0; w < int(rms.size()); ++w) {
        EXPECT_GT(rms[std::size_t(w)], Floor)
            << "quiet at " << w / 4.0 << " s of a " << tuneSeconds << " s tune";
    }
}

} // namespace
} // namespace quarvel
