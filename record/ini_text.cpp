// INI text is scanned line by line with positions kept, so that a change touches
// only the bytes of one value or inserts whole lines, and nothing else moves.
#include "record/ini_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <limits>

namespace quarvel {
namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The blanks trimmed around names and values: Ctrl-Z too, the end-of-file mark of old
// editors. CR and LF end lines.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A';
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

std::string_view Trim(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    TrimSpan(s, begin, end);
    return s.substr(begin, end - begin);
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Where the key and its section are, as positions in the text.
struct Place {
    std::string_view eol = "\n"; // the first line's end, LF when it has none
    bool sectionFound = false;
    std::size_t insertAt = 0; // after the section's last header, key or other line
    bool keyFound = false;
    std::size_t valueBegin = 0; // the value's span, inside its quotes
    std::size_t valueEnd = 0;
};

// One pass over the lines, with no record of the lines passed. A key added goes
// after the section's last header, key or other line: before the comments and blank
// lines that end it.
Place Find(std::string_view text, std::string_view section, std::string_view key) {
    Place place;
    bool inSection = false;
    std::size_t begin =
        text.substr(0, ByteOrderMark.size()) == ByteOrderMark ? ByteOrderMark.size() : 0;
    for (bool first = true; begin < text.size(); first = false) {
        // A line ends at LF, at CRLF or at a lone CR, as in files of old Mac editors.
        const std::size_t contentEnd = std::min(text.find_first_of("\r\n", begin), text.size());
        std::size_t end = contentEnd;
        if (end < text.size()) {
            end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        }
        if (first && end > contentEnd) {
            place.eol = text.substr(contentEnd, end - contentEnd);
        }
        std::size_t from = begin;
        std::size_t to = contentEnd;
        TrimSpan(text, from, to);
        begin = end;
        const std::string_view content = text.substr(from, to - from);
        if (content.empty() || content.front() == ';' || content.front() == '#') {
            continue;
        }
        if (content.front() == '[') {
            if (inSection) {
                break; // only the first section of that name counts
            }
            inSection = SameName(Trim(content.substr(1, content.find(']') - 1)), section);
            place.sectionFound = place.sectionFound || inSection;
            place.insertAt = inSection ? end : place.insertAt;
            continue;
        }
        if (!inSection) {
            continue;
        }
        place.insertAt = end;
        const std::size_t equals = content.find('=');
        if (equals != std::string_view::npos && SameName(Trim(content.substr(0, equals)), key)) {
            place.keyFound = true;
            place.valueBegin = from + equals + 1;
            place.valueEnd = contentEnd;
            TrimSpan(text, place.valueBegin, place.valueEnd);
            // Quotes around the whole value are not part of it; a save keeps them.
            const std::string_view v =
                text.substr(place.valueBegin, place.valueEnd - place.valueBegin);
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
                TrimSpan(text, ++place.valueBegin, --place.valueEnd);
            }
            break;
        }
    }
    return place;
}

} // namespace

std::int32_t ParseProfileInt(std::string_view value) {
    value = Trim(value);
    const bool negative = !value.empty() && value.front() == '-';
    if (!value.empty() && (negative || value.front() == '+')) {
        value.remove_prefix(1);
    }
    int base = 10;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(value[2]))) {
        base = 16;
        value.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    if (std::from_chars(value.data(), value.data() + value.size(), magnitude, base).ec ==
        std::errc::result_out_of_range) {
        magnitude = std::numeric_limits<std::uint64_t>::max();
    }
    // Past 32 bits the value is held at the limit.
    const auto held = static_cast<std::int64_t>(std::min<std::uint64_t>(magnitude, 1ull << 31));
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(negative ? -held : held, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::int32_t> ReadIniInt(std::string_view text, std::string_view section,
                                       std::string_view key) {
    const Place place = Find(text, section, key);
    if (!place.keyFound) {
        return std::nullopt;
    }
    return ParseProfileInt(text.substr(place.valueBegin, place.valueEnd - place.valueBegin));
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
    const Place place = Find(text, section, key);
    std::string result(text);
    if (place.keyFound) {
        return result.replace(place.valueBegin, place.valueEnd - place.valueBegin, value);
    }
    const std::string eol(place.eol);
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    // The last line, when it has no line end: a line can follow it only after one.
    const bool openEnd =
        !text.empty() && text != ByteOrderMark && text.back() != '\n' && text.back() != '\r';
    if (place.sectionFound) {
        // A section whose last line ends the text without a line end keeps it so.
        const bool last = place.insertAt == text.size() && openEnd;
        return result.insert(place.insertAt, last ? eol + keyLine : keyLine + eol);
    }
    return result.append(openEnd ? eol : "") + "[" + std::string(section) + "]" + eol + keyLine +
           eol;
}

} // namespace quarvel
