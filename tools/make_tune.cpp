// Makes the standard MIDI file of the background tune from its score text (the
// format is described at the top of resources/BGM.score).
//
// usage: make_tune SCORE OUTPUT
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Divisible enough that each accepted length is a whole number of ticks, down to the dotted
// sixteenth: 120 * 3 / 2 = 180.
constexpr int TicksPerQuarter = 480;
constexpr int TicksPerBar = 4 * TicksPerQuarter;
// At 4 a quarter note lasts 15,000,000 microseconds, under the 24-bit limit of 16,777,216; at 3 it
// would be 20,000,000 and overflow.
constexpr int MinTempo = 4;
constexpr int MaxTempo = 1000;

// The tick counts from the start of the tune, and the length is the written one; Midi shortens it
// by the track's gate.
struct Note {
    int tick = 0;
    int length = 0;
    int pitch = 0;
};

// ParseTrack fills in the settings and Arrange the notes. The gate is the percentage of a note's
// written length that sounds.
struct Track {
    std::string name;
    int channel = 0;
    int program = 0;
    int velocity = 100;
    int gate = 100;
    std::vector<Note> notes;
};

struct Section {
    std::map<std::string, std::vector<std::string>> bars; // track name -> bar texts
};

// The form holds section names in playing order, and a name may stand in it more than once.
struct Score {
    int tempo = 120;
    std::vector<Track> tracks;
    std::map<std::string, Section> sections;
    std::vector<std::string> form;
};

// Carries a message up to the user: ParseScore puts the line number in front of it, and main the
// score's path.
class Failure {
public:
    explicit Failure(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// Drum names are matched whole before the letters are tried. Otherwise the pitch is letter,
// accidental and octave: C4 is 0 + 12 * 5 = 60, and Bb3 is 11 - 1 + 12 * 4 = 58.
int PitchOf(const std::string& name) {
    static const std::map<std::string, int> drums = {{"kick", 36}, {"snare", 38}, {"hat", 42}};
    if (const auto drum = drums.find(name); drum != drums.end()) {
        return drum->second;
    }
    static const std::string letters = "CDEFGAB";
    static const int semitones[] = {0, 2, 4, 5, 7, 9, 11};
    // An empty name, as between the signs in "C4++E4", is reported as an unknown note and not
    // indexed.
    const std::size_t letter = name.empty() ? std::string::npos : letters.find(name[0]);
    if (letter == std::string::npos) {
        throw Failure("unknown note '" + name + "'");
    }
    std::size_t at = 1;
    int pitch = semitones[letter];
    if (at < name.size() && (name[at] == '#' || name[at] == 'b')) {
        pitch += name[at] == '#' ? 1 : -1;
        ++at;
    }
    const std::string octave = name.substr(at);
    // Only digits may follow, so signs and trailing letters are refused before the conversion.
    if (octave.empty() || octave.find_first_not_of("0123456789") != std::string::npos) {
        throw Failure("note '" + name + "' has no octave");
    }
    pitch += 12 * (std::stoi(octave) + 1);
    if (pitch < 0 || pitch > 127) {
        throw Failure("note '" + name + "' is outside the MIDI range");
    }
    return pitch;
}

// A trailing dot adds half the length: "4" is 480 ticks and "4." is 720. A lone "." leaves no
// number and is refused.
int LengthOf(const std::string& text) {
    const bool dotted = !text.empty() && text.back() == '.';
    const std::string number = dotted ? text.substr(0, text.size() - 1) : text;
    static const std::map<std::string, int> lengths = {{"1", TicksPerBar},
                                                       {"2", TicksPerBar / 2},
                                                       {"4", TicksPerBar / 4},
                                                       {"8", TicksPerBar / 8},
                                                       {"16", TicksPerBar / 16}};
    const auto found = lengths.find(number);
    if (found == lengths.end()) {
        throw Failure("unknown length '" + text + "'");
    }
    return dotted ? found->second * 3 / 2 : found->second;
}

// Adds one bar's notes to the track, starting at `start`.
void AddBar(Track& track, const std::string& bar, int start) {
    std::istringstream tokens(bar);
    std::string token;
    int tick = start;
    while (tokens >> token) {
        const std::size_t slash = token.find('/');
        if (slash == std::string::npos) {
            throw Failure("note '" + token + "' has no length");
        }
        const int length = LengthOf(token.substr(slash + 1));
        // The pitches of a chord such as "C4+E4/4" share one tick and one length; time moves on
        // once, after the whole token.
        std::istringstream pitches(token.substr(0, slash));
        std::string pitch;
        while (std::getline(pitches, pitch, '+')) {
            // A rest adds no note, but its length still counts towards the bar.
            if (pitch != "r") {
                track.notes.push_back({tick, length, PitchOf(pitch)});
            }
        }
        tick += length;
    }
    // Arrange places bars by their number alone, so a short bar would leave a gap and a long one
    // would run into the next.
    if (tick - start != TicksPerBar) {
        throw Failure("bar '" + bar + "' holds " + std::to_string(tick - start) + " ticks, not " +
                      std::to_string(TicksPerBar));
    }
}

// A whole number from `least` to `most`, and nothing else, as the rest of a line.
int NumberOf(std::istringstream& words, const std::string& what, int least, int most) {
    long long value = 0;
    std::string rest;
    // Reading a second word must fail, so "120x" and "120.5" are refused and not cut to 120. The
    // range check also makes the narrowing to int lossless.
    if (!(words >> value) || (words >> rest) || value < least || value > most) {
        throw Failure(what + " must be a whole number from " + std::to_string(least) + " to " +
                      std::to_string(most));
    }
    return int(value);
}

// Settings come as pairs of key and number in any order. One left out keeps its default, and of a
// repeated one the last counts.
Track ParseTrack(std::istringstream& words) {
    Track track;
    words >> track.name;
    std::string key;
    int value = 0;
    while (words >> key) {
        if (!(words >> value)) {
            throw Failure("track setting '" + key + "' has no whole number");
        }
        if (key == "channel") {
            track.channel = value;
        } else if (key == "program") {
            track.program = value;
        } else if (key == "velocity") {
            track.velocity = value;
        } else if (key == "gate") {
            track.gate = value;
        } else {
            throw Failure("unknown track setting '" + key + "'");
        }
    }
    // Midi puts these into single bytes without checking: the channel into the low four bits of a
    // status byte, the others into data bytes below 128. Velocity starts at 1 because a note-on
    // with velocity 0 means note-off.
    if (track.channel < 0 || track.channel > 15 || track.program < 0 || track.program > 127 ||
        track.velocity < 1 || track.velocity > 127 || track.gate < 1 || track.gate > 100) {
        throw Failure("track '" + track.name + "' has a setting out of range");
    }
    return track;
}

// Names in the form and in the sections are not checked here but in Arrange, so tracks, sections
// and form may come in any order.
Score ParseScore(std::istream& in) {
    Score score;
    std::string line;
    std::string section;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        try {
            std::istringstream words(line);
            std::string first;
            if (!(words >> first) || first.front() == '#') {
                continue; // blank or a comment line
            }
            if (first == "tempo") {
                // A quarter note's length must fit the 24 bits of a MIDI tempo event.
                score.tempo = NumberOf(words, "tempo", MinTempo, MaxTempo);
            } else if (first == "track") {
                score.tracks.push_back(ParseTrack(words));
            } else if (first.front() == '[' && first.back() == ']') {
                section = first.substr(1, first.size() - 2);
                // The lookup alone creates the section, so the form may name one that has no bars.
                // A heading that comes again continues its section.
                score.sections[section];
            } else if (first == "form") {
                for (std::string name; words >> name;) {
                    score.form.push_back(name);
                }
            } else if (!section.empty()) {
                std::string rest;
                std::getline(words, rest);
                std::istringstream bars(rest);
                // Bars are added to those already there, so a track's part in a section can be
                // spread over several lines.
                std::vector<std::string>& into = score.sections[section].bars[first];
                for (std::string bar; std::getline(bars, bar, '|');) {
                    // Bar lines at either end leave blank pieces, which are no bars: "| C4/1 |
                    // D4/1 |" holds two.
                    if (bar.find_first_not_of(" \t") != std::string::npos) {
                        into.push_back(bar);
                    }
                }
            } else {
                throw Failure("unexpected '" + first + "'");
            }
        } catch (const Failure& failure) {
            throw Failure("line " + std::to_string(lineNumber) + ": " + failure.Message());
        }
    }
    return score;
}

// Lays the sections out in the order of the form; returns the tune's length in ticks.
int Arrange(Score& score) {
    // The tick at which the current section begins. Notes are appended to the tracks, so a score
    // may be arranged only once; a section repeated in the form gets its notes again at the later
    // start.
    int start = 0;
    for (const std::string& name : score.form) {
        const auto section = score.sections.find(name);
        if (section == score.sections.end()) {
            throw Failure("form names the unknown section '" + name + "'");
        }
        std::size_t bars = 0;
        // The longest part sets the section's length, and each track that plays in it must match
        // that.
        for (const auto& [track, texts] : section->second.bars) {
            bars = std::max(bars, texts.size());
        }
        for (Track& track : score.tracks) {
            const auto found = section->second.bars.find(track.name);
            if (found == section->second.bars.end()) {
                continue; // silent in this section
            }
            if (found->second.size() != bars) {
                throw Failure("section '" + name + "': track '" + track.name + "' has " +
                              std::to_string(found->second.size()) + " bars, others " +
                              std::to_string(bars));
            }
            for (std::size_t bar = 0; bar < bars; ++bar) {
                // In a section starting at tick 3840, bar 2 (counted from 0) starts at 3840 + 2 *
                // 1920 = 7680.
                AddBar(track, found->second[bar], start + int(bar) * TicksPerBar);
            }
        }
        start += int(bars) * TicksPerBar;
    }
    // Also reached when the form names only sections without bars.
    if (start == 0) {
        throw Failure("the form is empty");
    }
    return start;
}

// The bytes hold the message without its time; TrackChunk adds that once the events are in order.
struct Event {
    int tick;
    int order; // at the same tick: notes end before new ones start
    std::string bytes;
};

// MIDI's variable-length number: seven bits a byte, highest first, with the top bit set on all
// bytes but the last. 480 becomes 0x83 0x60, and 0 is a single zero byte.
void PutVariable(std::string& out, std::uint32_t value) {
    std::string bytes(1, char(value & 0x7f));
    while ((value >>= 7) != 0) {
        bytes.insert(bytes.begin(), char(0x80 | (value & 0x7f)));
    }
    out += bytes;
}

std::string Meta(int type, const std::string& data) {
    std::string bytes = {char(0xff), char(type)};
    PutVariable(bytes, std::uint32_t(data.size()));
    return bytes + data;
}

// The size is written high byte first and does not count the eight bytes of type and size.
std::string Chunk(const std::string& type, const std::string& data) {
    const auto size = std::uint32_t(data.size());
    std::string out = type;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += char((size >> shift) & 0xff);
    }
    return out + data;
}

std::string TrackChunk(std::vector<Event> events, int end) {
    // The stable sort keeps events of equal tick and order as they were listed, so a track's name,
    // program and volume stay in sequence.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // The end mark is added after sorting and must not be earlier than any event, or the time
    // difference below would turn negative. Full bars and a gate of at most 100 ensure that.
    events.push_back({end, 2, Meta(0x2f, "")});
    std::string data;
    int now = 0;
    for (const Event& event : events) {
        // The file stores the time since the previous event: events at ticks 480 and 912 get 480
        // and 432, if the first is the earliest.
        PutVariable(data, std::uint32_t(event.tick - now));
        data += event.bytes;
        now = event.tick;
    }
    return Chunk("MTrk", data);
}

std::string Midi(const Score& score, int length) {
    std::string header;
    // Format 1, the number of tracks and the ticks per quarter. The extra track is the one that
    // carries the tempo.
    for (const int value : {1, int(score.tracks.size()) + 1, TicksPerQuarter}) {
        header += char((value >> 8) & 0xff);
        header += char(value & 0xff);
    }
    std::string file = Chunk("MThd", header);

    // Tempo 120 gives 500,000 microseconds a quarter, stored as 07 A1 20. The lower tempo limit
    // keeps the top byte from overflowing.
    const std::uint32_t microseconds = 60000000u / std::uint32_t(score.tempo);
    const std::string tempo = {char(microseconds >> 16), char((microseconds >> 8) & 0xff),
                               char(microseconds & 0xff)};
    file += TrackChunk({{0, 0, Meta(0x03, "Quarvel theme")},
                        {0, 0, Meta(0x51, tempo)},
                        {0, 0, Meta(0x58, std::string{4, 2, 24, 8})}},
                       length);

    for (const Track& track : score.tracks) {
        const char channel = char(track.channel);
        std::vector<Event> events = {
            {0, 0, Meta(0x03, track.name)},
            {0, 0, {char(0xc0 | channel), char(track.program)}},
            {0, 0, {char(0xb0 | channel), 7, 100}},
        };
        for (const Note& note : track.notes) {
            // Rounded down: a quarter at gate 90 sounds for 480 * 90 / 100 = 432 ticks.
            const int sounding = std::max(1, note.length * track.gate / 100);
            events.push_back(
                {note.tick, 1, {char(0x90 | channel), char(note.pitch), char(track.velocity)}});
            // At gate 100 a note ends on the very tick where the next may start. Order 0 puts this
            // end first; otherwise it would silence a repeat of the same pitch.
            events.push_back(
                {note.tick + sounding, 0, {char(0x80 | channel), char(note.pitch), char(0)}});
        }
        file += TrackChunk(events, length);
    }
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_tune SCORE OUTPUT\n";
        return 2;
    }
    // A failed run leaves no output, so that no build takes an old or partial tune as made.
    std::error_code ignored;
    std::filesystem::remove(argv[2], ignored);
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    try {
        Score score = ParseScore(in);
        // Arrange fills in the notes that Midi writes, so it has to run first. The whole file is
        // built in memory before the output is opened, so an error in the score creates none.
        const int length = Arrange(score);
        const std::string midi = Midi(score, length);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << midi;
        // Closing flushes the buffered bytes, so a write that fails only then still shows in the
        // check below.
        out.close();
        if (!out) {
            std::filesystem::remove(argv[2], ignored);
            std::cerr << argv[2] << ": cannot write\n";
            return 1;
        }
    } catch (const Failure& failure) {
        std::cerr << argv[1] << ": " << failure.Message() << "\n";
        return 1;
    }
    return 0;
}
