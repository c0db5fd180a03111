// tools/make_tune on small scores: a bad value is refused with its line number and
// leaves no output behind, an old one included; a good score makes a tune.
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/midi_reader.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

struct ToolRun {
    bool exited = false;
    int code = -1;
    std::string errors;
};

ToolRun MakeTune(const TempFolder& folder, const std::string& score) {
    testing::WriteBytes(folder / "score.txt", score);
    const std::string command =
        std::string("'") + QUARVEL_MAKE_TUNE + "' '" + (folder / "score.txt").string() + "' '" +
        (folder / "out.mid").string() + "' 2>'" + (folder / "errors.txt").string() + "'";
    // The result is a wait status, not the exit code, so WEXITSTATUS may unpack it only once
    // WIFEXITED holds; otherwise the code is -1, which neither test accepts.
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.errors = testing::ReadBytes(folder / "errors.txt");
    return run;
}

const std::string Track = "track lead channel 0 program 0\n";
const std::string Tune = "[A]\nlead | C4/1\nform A\n";

TEST(MakeTune, BadValuesAreRefusedWithTheirLineAndLeaveNoOutput) {
    struct Case {
        std::string score;
        int line;
    };
    const Case cases[] = {
        {"tempo 0\n" + Track + Tune, 1},
        {Track + "tempo -120\n" + Tune, 2},
        {"# a comment\n\ntempo 100000\n" + Track + Tune, 3},
        {"tempo 99999999999999999999\n" + Track + Tune, 1},
        {"tempo 3\n" + Track + Tune, 1},
        {"tempo fast\n" + Track + Tune, 1},
        {"tempo\n" + Track + Tune, 1},
        {"tempo 120 130\n" + Track + Tune, 1},
        {"tempo 12.5\n" + Track + Tune, 1},
        {"tempo 120\ntrack lead channel x\n" + Tune, 2},
        {"tempo 120\ntrack lead channel 0 program\n" + Tune, 2},
        {"tempo 120\ntrack lead channel 16\n" + Tune, 2},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // With a file already there, its absence afterwards shows that it was removed, not merely
        // that nothing was written.
        testing::WriteBytes(folder / "out.mid", "an old tune");
        const ToolRun run = MakeTune(folder, c.score);
        EXPECT_TRUE(run.exited) << c.score;
        EXPECT_EQ(run.code, 1) << c.score;
        EXPECT_NE(run.errors.find(": line " + std::to_string(c.line) + ": "), std::string::npos)
            << c.score << run.errors;
        EXPECT_FALSE(fs::exists(folder / "out.mid")) << c.score;
    }
}

TEST(MakeTune, BothEndsOfTheTempoRangeMakeTunes) {
    // A MIDI tempo is microseconds per quarter note in three bytes, at most 16777215: 4 gives
    // 15000000, which fits, while 3 would give 20000000.
    for (const int tempo : {4, 1000}) {
        TempFolder folder;
        const ToolRun run =
            MakeTune(folder, "tempo " + std::to_string(tempo) + "\n" + Track + Tune);
        EXPECT_EQ(run.code, 0) << tempo << run.errors;
        const testing::MidiFile midi = testing::ReadMidi(testing::ReadBytes(folder / "out.mid"));
        ASSERT_TRUE(midi.valid) << midi.error;
        const testing::MidiEvent& setTempo = midi.tracks.at(0).events.at(1);
        ASSERT_EQ(setTempo.metaType, 0x51);
        // High byte first: tempo 1000 gives 60000, the bytes 00 EA 60. The uint8_t casts keep EA
        // from turning negative where char is signed.
        const auto perQuarter = std::uint32_t(std::uint8_t(setTempo.data[0])) << 16 |
                                std::uint32_t(std::uint8_t(setTempo.data[1])) << 8 |
                                std::uint8_t(setTempo.data[2]);
        EXPECT_EQ(perQuarter, 60000000u / unsigned(tempo));
    }
}

} // namespace
} // namespace quarvel
