// A strict reader of standard MIDI files for the tests: every chunk, every event
// with running status, and where each track ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarvel::testing {

struct MidiEvent {
    // Time since the start of the track, summed from the delta times.
    std::uint32_t tick = 0;
    std::uint8_t status = 0; // 0xff for meta events
    std::uint8_t metaType = 0;
    // The bytes after the status, without a meta event's type and length. It stays empty for
    // system exclusive events, whose content is skipped.
    std::string data;
};

struct MidiTrack {
    std::vector<MidiEvent> events;
    bool endsWithEndOfTrack = false;
};

struct MidiFile {
    bool valid = false;
    std::string error;
    int format = -1;
    int division = 0;
    std::vector<MidiTrack> tracks;
};

inline MidiFile ReadMidi(const std::string& bytes) {
    MidiFile midi;
    // Returns a copy of `midi` with `valid` still false, along with the header fields and whole
    // tracks read so far.
    const auto fail = [&](const std::string& why) {
        midi.error = why;
        return midi;
    };
    // Numbers in MIDI files are big-endian: the bytes 01 E0 give 480.
    const auto u = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            value = value << 8 | static_cast<std::uint8_t>(bytes[at + std::size_t(i)]);
        }
        return value;
    };
    if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0 || u(4, 4) != 6) {
        return fail("no MThd header of length 6");
    }
    midi.format = int(u(8, 2));
    const std::uint32_t trackCount = u(10, 2);
    midi.division = int(u(12, 2));
    std::size_t at = 14;
    for (std::uint32_t t = 0; t < trackCount; ++t) {
        if (at + 8 > bytes.size() || bytes.compare(at, 4, "MTrk") != 0) {
            return fail("track chunk " + std::to_string(t) + " missing");
        }
        // The chunk's length does not count its own 8 bytes of tag and length, so they are added
        // here.
        const std::size_t end = at + 8 + u(at + 4, 4);
        if (end > bytes.size()) {
            return fail("track chunk " + std::to_string(t) + " cut short");
        }
        at += 8;
        MidiTrack track;
        std::uint32_t tick = 0;
        // Running status starts afresh in each track. The 0 means that no status has been seen
        // yet.
        std::uint8_t running = 0;
        // Reads a variable-length number, 7 bits per byte, where a set high bit means that more
        // follow: 81 48 gives 1 * 128 + 72 = 200. It stops after four bytes or at the end of the
        // chunk.
        const auto variable = [&]() {
            std::uint32_t value = 0;
            for (int i = 0; i < 4 && at < end; ++i) {
                const auto byte = static_cast<std::uint8_t>(bytes[at++]);
                value = value << 7 | (byte & 0x7f);
                if ((byte & 0x80) == 0) {
                    break;
                }
            }
            return value;
        };
        while (at < end) {
            // Tested before each further event, so an end-of-track event passes as the last one. A
            // track without it is not an error here; its flag just stays false for the test to
            // check.
            if (track.endsWithEndOfTrack) {
                return fail("events after the end of track " + std::to_string(t));
            }
            tick += variable();
            MidiEvent event;
            event.tick = tick;
            auto status = static_cast<std::uint8_t>(bytes[at]);
            if (status & 0x80) {
                ++at;
            } else {
                // The byte is data, so `at` stays on it. With no earlier channel status this gives
                // 0, which ends in the failure below.
                status = running; // running status
            }
            event.status = status;
            if (status == 0xff) {
                event.metaType = static_cast<std::uint8_t>(bytes[at++]);
                const std::uint32_t length = variable();
                event.data = bytes.substr(at, length);
                at += length;
                track.endsWithEndOfTrack = event.metaType == 0x2f;
            } else if (status == 0xf0 || status == 0xf7) {
                // The right side is evaluated first, so the length is added to an `at` that has
                // already moved past the length bytes.
                at += variable();
            } else if (status >= 0x80) {
                running = status;
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte; a note-on
                // (0x90) carries two.
                const int size = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 1 : 2;
                event.data = bytes.substr(at, std::size_t(size));
                at += std::size_t(size);
            } else {
                return fail("data byte without a status");
            }
            track.events.push_back(event);
        }
        // The last event may claim more bytes than the chunk has, which leaves `at` beyond `end`.
        if (at != end) {
            return fail("track " + std::to_string(t) + " overruns its chunk");
        }
        midi.tracks.push_back(track);
        at = end;
    }
    // The track count from the header must account for the whole file; bytes left over make it
    // invalid.
    midi.valid = at == bytes.size();
    if (!midi.valid) {
        midi.error = "bytes after the last track";
    }
    return midi;
}

} // namespace quarvel::testing
