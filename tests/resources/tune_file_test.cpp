// The background tune as a file: a standard MIDI file of the right length, with a
// melody and a bass line on General MIDI instruments.
#include <gtest/gtest.h>
#include <set>

#include "support/midi_reader.h"
#include "support/temp_folder.h"

namespace quarvel {
namespace {

// Checks the tune in the source tree by parsing it afresh in each test. The first test looks at
// the structure: format, time division and track ends. The second walks all events once,
// collecting tempo, last tick, notes and instruments, and judges length and scoring from those
// totals.
const std::string Committed = QUARVEL_SOURCE_DIR "/resources/BGM.mid";

TEST(TuneFile, ParsesAsAStandardMidiFileWithAnEndInEveryTrack) {
    const testing::MidiFile midi = testing::ReadMidi(testing::ReadBytes(Committed));
    ASSERT_TRUE(midi.valid) << midi.error;
    EXPECT_TRUE(midi.format == 0 || midi.format == 1);
    EXPECT_GT(midi.division, 0);
    ASSERT_GE(midi.tracks.size(), 2u);
    for (const testing::MidiTrack& track : midi.tracks) {
        EXPECT_TRUE(track.endsWithEndOfTrack);
    }
}

TEST(TuneFile, LastsBetween30And90SecondsWithMelodyAndBassOnGeneralMidiInstruments) {
    const testing::MidiFile midi = testing::ReadMidi(testing::ReadBytes(Committed));
    ASSERT_TRUE(midi.valid) << midi.error;
    // The MIDI default, 120 quarter notes a minute, holds until a tempo event replaces it.
    double microsecondsPerQuarter = 500000;
    std::uint32_t endTick = 0;
    std::set<int> channelsWithNotes;
    std::set<int> programmedChannels;
    int notes = 0;
    for (const testing::MidiTrack& track : midi.tracks) {
        for (const testing::MidiEvent& event : track.events) {
            if (event.status == 0xff && event.metaType == 0x51) {
                microsecondsPerQuarter = (std::uint8_t(event.data[0]) << 16) |
                                         (std::uint8_t(event.data[1]) << 8) |
                                         std::uint8_t(event.data[2]);
            }
            if (event.status == 0xff && event.metaType == 0x2f) {
                // Tracks sound side by side, so the tune lasts as long as its longest track, not
                // their sum.
                endTick = std::max(endTick, event.tick);
            }
            // A note-on with velocity 0 is a note-off by the MIDI standard and must not count as a
            // note.
            if ((event.status & 0xf0) == 0x90 && event.data[1] != 0) {
                channelsWithNotes.insert(event.status & 0x0f);
                ++notes;
            }
            if ((event.status & 0xf0) == 0xc0) {
                programmedChannels.insert(event.status & 0x0f);
            }
        }
    }
    // For example, 57600 ticks at 480 per quarter are 120 quarters, which at 500000 microseconds
    // each last 60 seconds.
    const double seconds = endTick * microsecondsPerQuarter / midi.division / 1e6;
    EXPECT_GE(seconds, 30);
    EXPECT_LE(seconds, 90);
    EXPECT_GE(channelsWithNotes.size(), 2u) << "a melody and a bass line";
    EXPECT_GT(notes, 200);
    for (const int channel : channelsWithNotes) {
        // Channel 9, counted from 0, is General MIDI percussion, which needs no program change to
        // pick an instrument.
        if (channel != 9) {
            EXPECT_EQ(programmedChannels.count(channel), 1u) << "channel " << channel;
        }
    }
}

} // namespace
} // namespace quarvel
