// UTF-16 is taken apart unit by unit rather than character by character: a lone
// surrogate is then one more unit, kept as it was, and never pairs with its neighbour.
#include "record/text_encoding.h"

#include <cstddef>

namespace quarvel {
namespace {

// Converts between a file's bytes and the text the INI rules work on. DecodeFile picks the
// encoding from the leading mark, drops a UTF-16 mark and widens each unit through AppendUnit;
// EncodeFile reverses this with TextToUnits and puts the mark back. Text without a UTF-16 mark
// passes through both unchanged.
constexpr std::string_view Utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view Utf16BigEndianMark = "\xFE\xFF";
// The explicit length keeps the zero bytes: measured as a C string, this mark would shrink to the
// UTF-16 little-endian one, and the next to nothing.
constexpr std::string_view Utf32LittleEndianMark{"\xFF\xFE\0\0", 4};
constexpr std::string_view Utf32BigEndianMark{"\0\0\xFE\xFF", 4};

// For example, 0x20AC becomes E2 82 AC, and the lone surrogate 0xD83D becomes ED A0 BD.
void AppendUnit(std::string& text, char16_t unit) {
    if (unit < 0x80) {
        text += static_cast<char>(unit);
    } else if (unit < 0x800) {
        text += static_cast<char>(0xC0 | (unit >> 6));
        text += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (unit >> 12));
        text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// Past the end it yields 0x80, whose six payload bits are zero, so a sequence cut short decodes
// with zeros instead of reading out of bounds.
unsigned char ByteAt(std::string_view text, std::size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0x80;
}

} // namespace

std::string UnitsToText(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (const char16_t unit : units) {
        AppendUnit(text, unit);
    }
    return text;
}

std::u16string TextToUnits(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    // Sequences are not validated: the lead byte alone decides the step, which may carry `at`
    // beyond the end and so end the loop.
    for (std::size_t at = 0; at < text.size();) {
        const unsigned lead = ByteAt(text, at);
        if (lead < 0x80) {
            units += static_cast<char16_t>(lead);
            at += 1;
        } else if (lead < 0xE0) {
            units += static_cast<char16_t>(((lead & 0x1F) << 6) | (ByteAt(text, at + 1) & 0x3F));
            at += 2;
        } else {
            units +=
                static_cast<char16_t>(((lead & 0x0F) << 12) | ((ByteAt(text, at + 1) & 0x3F) << 6) |
                                      (ByteAt(text, at + 2) & 0x3F));
            at += 3;
        }
    }
    return units;
}

std::optional<DecodedFile> DecodeFile(std::string_view bytes) {
    const std::string_view mark = bytes.substr(0, 2);
    const std::string_view wideMark = bytes.substr(0, 4);
    // Tested before UTF-16 because FF FE 00 00 also starts with the UTF-16 little-endian mark. A
    // UTF-16 file whose first unit is zero is therefore refused too.
    if (wideMark == Utf32LittleEndianMark || wideMark == Utf32BigEndianMark) {
        return std::nullopt;
    }
    if (mark != Utf16LittleEndianMark && mark != Utf16BigEndianMark) {
        return DecodedFile{FileEncoding::Bytes, std::string(bytes)};
    }
    // An even size is what lets the loop below read `at + 1` without a check.
    if (bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    const bool little = mark == Utf16LittleEndianMark;
    DecodedFile decoded{little ? FileEncoding::Utf16LittleEndian : FileEncoding::Utf16BigEndian,
                        {}};
    decoded.text.reserve(bytes.size() / 2);
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        const unsigned first = static_cast<unsigned char>(bytes[at]);
        const unsigned second = static_cast<unsigned char>(bytes[at + 1]);
        // The bytes 41 00 give 0x0041 when little-endian, 0x4100 when big-endian.
        AppendUnit(decoded.text,
                   static_cast<char16_t>(little ? first | second << 8 : first << 8 | second));
    }
    return decoded;
}

std::string EncodeFile(FileEncoding encoding, std::string_view text) {
    if (encoding == FileEncoding::Bytes) {
        return std::string(text);
    }
    const bool little = encoding == FileEncoding::Utf16LittleEndian;
    const std::u16string units = TextToUnits(text);
    std::string bytes(little ? Utf16LittleEndianMark : Utf16BigEndianMark);
    bytes.reserve(2 + 2 * units.size());
    for (const char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    return bytes;
}

} // namespace quarvel
