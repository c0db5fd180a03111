// INI text is scanned line by line with positions kept, so that a change touches
// only the bytes of one value or inserts whole lines, and nothing else moves.
#include "record/ini_text.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace quarvel {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

struct Line {
    std::size_t begin = 0;      // first byte of the line
    std::size_t contentEnd = 0; // before the line end
    std::size_t end = 0;        // after the line end, if any
};

enum class Kind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    Kind kind = Kind::Other;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueBegin = 0; // key lines: the trimmed value's span in the text
    std::size_t valueEnd = 0;
};

// The blanks trimmed around names and values: Ctrl-Z too, the end-of-file mark of old
// editors. CR and LF end lines.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Narrows the span [begin, end) of `text` past the blanks at both sides.
void TrimSpan(std::string_view text, std::size_t& begin, std::size_t& end) {
    while (begin < end && IsSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(text[end - 1])) {
        --end;
    }
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Lines one at a time, so that reading needs no record of the lines passed. A line
// ends at LF, at CRLF or at a lone CR, as in files of old Mac editors.
class LineScanner {
public:
    explicit LineScanner(std::string_view text)
        : text_(text),
          pos_(text.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0) {}

    bool Next(Line& line) {
        if (pos_ >= text_.size()) {
            return false;
        }
        line.begin = begin_;
        line.contentEnd = std::min(text_.find_first_of("\r\n", pos_), text_.size());
        line.end = line.contentEnd;
        if (line.end < text_.size()) {
            line.end += text_.compare(line.end, 2, "\r\n") == 0 ? 2 : 1;
        }
        begin_ = pos_ = line.end;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_;
    std::size_t begin_ = 0;
};

ParsedLine Parse(std::string_view text, const Line& line) {
    // The byte-order mark belongs to the first line's bytes but not to its content.
    std::size_t from = line.begin;
    if (from == 0 && text.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        from = ByteOrderMark.size();
    }
    const std::string_view raw = text.substr(from, line.contentEnd - from);
    const std::string_view content = Trim(raw);
    ParsedLine parsed;
    if (content.empty()) {
        parsed.kind = Kind::Blank;
    } else if (content.front() == ';' || content.front() == '#') {
        parsed.kind = Kind::Comment;
    } else if (content.front() == '[') {
        parsed.kind = Kind::Section;
        const std::size_t close = content.find(']');
        parsed.name = Trim(content.substr(1, close == std::string_view::npos ? close : close - 1));
    } else if (const std::size_t equals = raw.find('='); equals != std::string_view::npos) {
        parsed.kind = Kind::Key;
        parsed.name = Trim(raw.substr(0, equals));
        std::size_t valueBegin = from + equals + 1;
        std::size_t valueEnd = line.contentEnd;
        TrimSpan(text, valueBegin, valueEnd);
        // Quotes around the whole value are not part of it; a save keeps them.
        if (valueEnd - valueBegin >= 2 && (text[valueBegin] == '"' || text[valueBegin] == '\'') &&
            text[valueEnd - 1] == text[valueBegin]) {
            TrimSpan(text, ++valueBegin, --valueEnd);
        }
        parsed.valueBegin = valueBegin;
        parsed.valueEnd = valueEnd;
    }
    return parsed;
}

// Where the key and its section are, as positions in the text.
struct Place {
    Line firstLine; // the text's first line, if any
    bool sectionFound = false;
    Line sectionContentLine; // last header, key or other line of the section
    bool keyFound = false;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

Place Find(std::string_view text, std::string_view section, std::string_view key) {
    Place place;
    bool inSection = false;
    LineScanner scanner(text);
    Line line;
    for (bool first = true; scanner.Next(line); first = false) {
        if (first) {
            place.firstLine = line;
        }
        const ParsedLine parsed = Parse(text, line);
        if (parsed.kind == Kind::Section) {
            if (inSection) {
                break; // only the first section of that name counts
            }
            inSection = SameName(parsed.name, section);
            if (inSection) {
                place.sectionFound = true;
                place.sectionContentLine = line;
            }
            continue;
        }
        if (!inSection || parsed.kind == Kind::Blank || parsed.kind == Kind::Comment) {
            continue;
        }
        place.sectionContentLine = line;
        if (parsed.kind == Kind::Key && SameName(parsed.name, key)) {
            place.keyFound = true;
            place.valueBegin = parsed.valueBegin;
            place.valueEnd = parsed.valueEnd;
            break;
        }
    }
    return place;
}

// New lines follow the text's own line ends: those of its first line, else LF.
std::string_view LineEndOf(std::string_view text, const Line& firstLine) {
    const std::string_view end =
        text.substr(firstLine.contentEnd, firstLine.end - firstLine.contentEnd);
    return end.empty() ? "\n" : end;
}

// What the text's last line needs before a line can follow it: its line end, when it
// has none.
std::string_view EndOfLastLine(std::string_view text, std::string_view eol) {
    const bool onlyMark = text.empty() || text == ByteOrderMark;
    return onlyMark || text.back() == '\n' || text.back() == '\r' ? "" : eol;
}

int DigitValue(char c, int base) {
    int digit = base;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    }
    return digit < base ? digit : -1;
}

} // namespace

std::int32_t ParseProfileInt(std::string_view value) {
    value = Trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    int base = 10;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X') &&
        DigitValue(value[2], 16) >= 0) {
        base = 16;
        value.remove_prefix(2);
    }
    // One past the largest magnitude is enough to know that the result saturates.
    constexpr std::int64_t Ceiling = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    for (const char c : value) {
        const int digit = DigitValue(c, base);
        if (digit < 0) {
            break;
        }
        magnitude = magnitude * base + digit;
        if (magnitude > Ceiling) {
            magnitude = Ceiling;
        }
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (signedValue < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(signedValue);
}

std::int32_t ReadIniInt(std::string_view text, std::string_view section, std::string_view key) {
    const Place place = Find(text, section, key);
    if (!place.keyFound) {
        return 0;
    }
    return ParseProfileInt(text.substr(place.valueBegin, place.valueEnd - place.valueBegin));
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
    const Place place = Find(text, section, key);
    const std::string_view eol = LineEndOf(text, place.firstLine);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);

    if (place.keyFound) {
        result.append(text.substr(0, place.valueBegin));
        result.append(value);
        result.append(text.substr(place.valueEnd));
        return result;
    }

    std::string keyLine;
    keyLine.append(key).append("=").append(value);
    if (place.sectionFound) {
        const Line& after = place.sectionContentLine;
        result.append(text.substr(0, after.end));
        if (after.end == after.contentEnd) {
            // The section's last line ends the text without a line end; keep it that way.
            result.append(eol).append(keyLine);
        } else {
            result.append(keyLine).append(eol);
        }
        result.append(text.substr(after.end));
        return result;
    }

    result.append(text).append(EndOfLastLine(text, eol));
    result.append("[").append(section).append("]").append(eol);
    result.append(keyLine).append(eol);
    return result;
}

} // namespace quarvel
