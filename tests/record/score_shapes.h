// Shapes of Score.ini that the game must read and rewrite byte for byte: what each
// reads as, and its exact bytes after 42 is saved in it, for the text rules and for
// the files of every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::testing {

using namespace std::string_view_literals;

// `text` as a file in UTF-16 with its byte-order mark, as Notepad's "Unicode"
// (little-endian) and "Unicode big endian" save it.
inline std::string Utf16File(std::u16string_view text, bool littleEndian = true) {
    // The mark goes in front as an ordinary unit, so the loop below gives it the same byte order
    // as the text: FF FE for little-endian, FE FF for big-endian, with no case of its own. Empty
    // text still yields these two bytes, which is what the row with only a UTF-16LE mark needs. A
    // literal passed without the sv suffix ends at its first NUL, so a row with a NUL inside must
    // use sv.
    const std::u16string marked = u'\xFEFF' + std::u16string(text);
    std::string bytes;
    // Each unit is split by itself and surrogates are neither paired nor checked, so lone ones
    // such as 0xD800 reach the file as they stand. The result has 2 * (units + 1) bytes, never an
    // odd number; the rows for odd lengths get theirs by adding one byte to it.
    for (const char16_t unit : marked) {
        // Mask and shift work on the unit's value, so the bytes do not depend on the byte order of
        // the machine that runs the tests. For 0xAE40 low is 0x40 and high is 0xAE; for u'7' they
        // are 0x37 and 0.
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        // The two appends must stay a pair with opposite choices: '[' (0x005B) becomes 5B 00 in
        // little-endian and 00 5B in big-endian. Making both choose alike would write one half
        // twice and lose the other.
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    // NUL bytes are normal here, one for each ASCII character, so callers have to keep the result
    // as a std::string with its length; passing it on as a C string would cut it at the first of
    // them.
    return bytes;
}

// One row of the table below, filled by position, so a new field has to go last or every row must
// change. A test reads `before`, saves 42 in it and compares both results with the row; `before`
// itself stays as it is.
struct FileCase {
    // Printed when a check fails. The rows are run in one loop that prints no index, so this text
    // is what identifies the row and should differ from the others.
    const char* what;
    // A std::string, not a const char*, because some rows hold NUL bytes. Such a row has to pass
    // the length too, as the one with binary bytes does: 30 before the save and 31 after, since 42
    // is one digit longer than 8. A hexadecimal escape takes in all hexadecimal digits that follow
    // it, which is why \x1A and a following 3 stand in two adjoining literals.
    std::string before;
    // 0 is the answer for a missing section or key, an empty or garbage value and an encoding that
    // is refused, so it does not tell whether a best is stored. Numbers beyond the range stop at
    // its ends instead of wrapping, as in the row with 99999999999999999999999, which reads
    // INT32_MAX, and digits before garbage count: 12abc gives 12.
    std::int32_t read;
    // Compared whole with the optional that the save returns, so a refused save and a save that
    // yields an empty text are different results. The rows with nothing here all read 0 as well.
    std::optional<std::string> afterSaving42; // nothing: left as it was
};

// Where a line is added, its place and line end are part of the expectation. A missing key goes to
// the end of the first matching section, ahead of blank lines and comments that trail it: with
// Name=Kim, a blank line, "; next" and [Other], it follows Name=Kim. A file without a final line
// end gets one before the added text; a new key then ends the file without one ([RankScore]
// becomes [RankScore]\nScore=42), while a new section ends with one. `inline` gives all source
// files that include this header one shared table.
inline const FileCase FileCases[] = {
    {"empty file", "", 0, "[RankScore]\nScore=42\n"},
    {"written by the game", "[RankScore]\nScore=7\n", 7, "[RankScore]\nScore=42\n"},
    {"CRLF line ends, as Windows programs write", "[RankScore]\r\nScore=7\r\n", 7,
     "[RankScore]\r\nScore=42\r\n"},
    {"byte-order mark", "\xEF\xBB\xBF[RankScore]\nScore=9\n", 9,
     "\xEF\xBB\xBF[RankScore]\nScore=42\n"},
    {"byte-order mark, CRLF line ends", "\xEF\xBB\xBF[RankScore]\r\nScore=9\r\n", 9,
     "\xEF\xBB\xBF[RankScore]\r\nScore=42\r\n"},
    {"only a byte-order mark", "\xEF\xBB\xBF", 0, "\xEF\xBB\xBF[RankScore]\nScore=42\n"},
    {"names in other case, spaces around names and value", "  [ rankscore ]  \n\tSCORE  =  -12  \n",
     -12, "  [ rankscore ]  \n\tSCORE  =  42  \n"},
    {"comments, blank lines and a line without =",
     "; kept\n# kept too\n\n[RankScore]\nnoise\n; Score=99\n\nScore=5\n", 5,
     "; kept\n# kept too\n\n[RankScore]\nnoise\n; Score=99\n\nScore=42\n"},
    {"other sections before and after",
     "[Window]\nX=10\n[RankScore]\nName=Kim\nScore=3\nAfter=1\n[Sound]\nScore=8\n", 3,
     "[Window]\nX=10\n[RankScore]\nName=Kim\nScore=42\nAfter=1\n[Sound]\nScore=8\n"},
    {"other sections and keys around, CRLF line ends",
     "[Window]\r\nX=10\r\n[RankScore]\r\nName=Kim\r\nScore=3\r\n[Sound]\r\nScore=8\r\n", 3,
     "[Window]\r\nX=10\r\n[RankScore]\r\nName=Kim\r\nScore=42\r\n[Sound]\r\nScore=8\r\n"},
    {"last line without a line end", "[RankScore]\nScore=3", 3, "[RankScore]\nScore=42"},
    {"key missing, section followed by another", "[RankScore]\nName=Kim\n\n; next\n[Other]\nA=1\n",
     0, "[RankScore]\nName=Kim\nScore=42\n\n; next\n[Other]\nA=1\n"},
    {"key missing, section header ends the file", "[RankScore]", 0, "[RankScore]\nScore=42"},
    {"key missing in a CRLF file", "[RankScore]\r\nName=Kim\r\n", 0,
     "[RankScore]\r\nName=Kim\r\nScore=42\r\n"},
    {"section missing", "[Other]\nA=1\n", 0, "[Other]\nA=1\n[RankScore]\nScore=42\n"},
    {"section missing, no final line end", "[Other]\nA=1", 0,
     "[Other]\nA=1\n[RankScore]\nScore=42\n"},
    {"section missing in a CRLF file", "[Other]\r\nA=1\r\n", 0,
     "[Other]\r\nA=1\r\n[RankScore]\r\nScore=42\r\n"},
    {"key outside any section", "Score=5\n", 0, "Score=5\n[RankScore]\nScore=42\n"},
    {"key only in another section", "[Other]\nScore=5\n", 0,
     "[Other]\nScore=5\n[RankScore]\nScore=42\n"},
    {"duplicated keys and sections", "[RankScore]\nScore=1\nScore=2\n[rankscore]\nScore=3\n", 1,
     "[RankScore]\nScore=42\nScore=2\n[rankscore]\nScore=3\n"},
    {"only the first section counts", "[RankScore]\nA=1\n[RankScore]\nScore=3\n", 0,
     "[RankScore]\nA=1\nScore=42\n[RankScore]\nScore=3\n"},
    {"empty value", "[RankScore]\nScore=\n", 0, "[RankScore]\nScore=42\n"},
    {"garbage value", "[RankScore]\nScore=abc\n", 0, "[RankScore]\nScore=42\n"},
    {"digits then garbage", "[RankScore]\nScore=12abc ; x\n", 12, "[RankScore]\nScore=42\n"},
    {"binary bytes around", std::string("\x7f\x00\xff junk\n[RankScore]\nScore=8\n\x01\x00\n", 30),
     8, std::string("\x7f\x00\xff junk\n[RankScore]\nScore=42\n\x01\x00\n", 31)},
    {"huge number", "[RankScore]\nScore=99999999999999999999999\n", INT32_MAX,
     "[RankScore]\nScore=42\n"},
    {"huge negative number", "[RankScore]\nScore=-99999999999999999999\n", INT32_MIN,
     "[RankScore]\nScore=42\n"},
    {"negative number", "[RankScore]\nScore=-5\n", -5, "[RankScore]\nScore=42\n"},
    {"hexadecimal", "[RankScore]\nScore=0x1F\n", 31, "[RankScore]\nScore=42\n"},
    {"unterminated section header", "[RankScore\nScore=4\n", 4, "[RankScore\nScore=42\n"},
    // A lone CR ends a line, as in files of old Mac editors; lines added follow the
    // first line's end.
    {"lone CR line ends", "[RankScore]\rScore=7\r", 7, "[RankScore]\rScore=42\r"},
    {"lone CR after the value, a key behind it", "[RankScore]\nScore=1\rName=Kim\n", 1,
     "[RankScore]\nScore=42\rName=Kim\n"},
    {"lone CR before the section", "[Other]\r[RankScore]\nScore=5\n", 5,
     "[Other]\r[RankScore]\nScore=42\n"},
    {"CRLF, LF and lone CR mixed", "[Other]\r\nA=1\r[RankScore]\nB=2\r\nScore=6\rC=3\n", 6,
     "[Other]\r\nA=1\r[RankScore]\nB=2\r\nScore=42\rC=3\n"},
    {"CR CR and LF CR: blank lines between", "[RankScore]\r\rScore=3\n\r", 3,
     "[RankScore]\r\rScore=42\n\r"},
    {"lone CR after the value at the very end", "[RankScore]\nScore=7\r", 7,
     "[RankScore]\nScore=42\r"},
    {"lone CRs, key missing", "[RankScore]\rA=1\r", 0, "[RankScore]\rA=1\rScore=42\r"},
    {"lone CR ends the section, key missing, LF first", "[RankScore]\nA=1\r", 0,
     "[RankScore]\nA=1\rScore=42\n"},
    {"lone CR ends the section, key missing, CRLF first", "[RankScore]\r\nA=1\r", 0,
     "[RankScore]\r\nA=1\rScore=42\r\n"},
    {"lone CR ends an unterminated header", "[RankScore\r", 0, "[RankScore\rScore=42\r"},
    {"lone CRs, section missing", "[Other]\rA=1\r", 0, "[Other]\rA=1\r[RankScore]\rScore=42\r"},
    {"lone CRs, section missing, no final line end", "[Other]\rA=1", 0,
     "[Other]\rA=1\r[RankScore]\rScore=42\r"},
    {"lone CR ends the only line, section missing", "[Other]\r", 0,
     "[Other]\r[RankScore]\rScore=42\r"},
    {"byte-order mark and lone CRs", "\xEF\xBB\xBF[RankScore]\rScore=2\r", 2,
     "\xEF\xBB\xBF[RankScore]\rScore=42\r"},
    // Quotes around the whole value are dropped; a save keeps them and changes the
    // number inside.
    {"double quotes", "[RankScore]\nScore=\"7\"\n", 7, "[RankScore]\nScore=\"42\"\n"},
    {"single quotes", "[RankScore]\nScore='7'\n", 7, "[RankScore]\nScore='42'\n"},
    {"quoted negative number", "[RankScore]\nScore=\"-7\"\n", -7, "[RankScore]\nScore=\"42\"\n"},
    {"quoted hexadecimal", "[RankScore]\nScore='0x1F'\n", 31, "[RankScore]\nScore='42'\n"},
    {"quoted digits then garbage", "[RankScore]\nScore=\"12abc\"\n", 12,
     "[RankScore]\nScore=\"42\"\n"},
    {"blanks inside the quotes", "[RankScore]\nScore=\" \t7\f \"\n", 7,
     "[RankScore]\nScore=\" \t42\f \"\n"},
    {"blanks outside the quotes", "[RankScore]\nScore = \t\"7\"\v \n", 7,
     "[RankScore]\nScore = \t\"42\"\v \n"},
    {"empty quotes", "[RankScore]\nScore=\"\"\n", 0, "[RankScore]\nScore=\"42\"\n"},
    {"empty single quotes", "[RankScore]\nScore=''\n", 0, "[RankScore]\nScore='42'\n"},
    {"only a blank inside the quotes", "[RankScore]\nScore=\" \"\n", 0,
     "[RankScore]\nScore=\" 42\"\n"},
    {"only one layer of quotes is dropped", "[RankScore]\nScore=\"\"7\"\"\n", 0,
     "[RankScore]\nScore=\"42\"\n"},
    {"opening quote only", "[RankScore]\nScore=\"7\n", 0, "[RankScore]\nScore=42\n"},
    {"closing quote only", "[RankScore]\nScore=7'\n", 7, "[RankScore]\nScore=42\n"},
    {"quotes that differ", "[RankScore]\nScore=\"7'\n", 0, "[RankScore]\nScore=42\n"},
    {"a lone quote", "[RankScore]\nScore='\n", 0, "[RankScore]\nScore=42\n"},
    {"text after the closing quote", "[RankScore]\nScore=\"7\" ; best\n", 0,
     "[RankScore]\nScore=42\n"},
    {"quotes in a CRLF file", "[RankScore]\r\nScore=\"7\"\r\n", 7,
     "[RankScore]\r\nScore=\"42\"\r\n"},
    // Form feed, vertical tab and Ctrl-Z (the old end-of-file mark) are blanks like
    // space and tab, before the key, around "=" and after the value.
    {"form feed around", "[RankScore]\n\fScore\f=\f3\f\n", 3, "[RankScore]\n\fScore\f=\f42\f\n"},
    {"vertical tab around", "[RankScore]\n\vScore\v=\v3\v\n", 3, "[RankScore]\n\vScore\v=\v42\v\n"},
    {"Ctrl-Z around",
     "[RankScore]\n\x1AScore\x1A=\x1A"
     "3\x1A\n",
     3,
     "[RankScore]\n\x1AScore\x1A=\x1A"
     "42\x1A\n"},
    {"space and tab around", "[RankScore]\n \tScore \t= \t3 \t\n", 3,
     "[RankScore]\n \tScore \t= \t42 \t\n"},
    {"blanks around the header and its name", "\f[\vRankScore\x1A]\v\nScore=3\n", 3,
     "\f[\vRankScore\x1A]\v\nScore=42\n"},
    {"Ctrl-Z ends the file, key missing", "[RankScore]\nA=1\n\x1A", 0,
     "[RankScore]\nA=1\nScore=42\n\x1A"},
    {"another control character is no blank", "[RankScore]\n\x01Score=3\n", 0,
     "[RankScore]\n\x01Score=3\nScore=42\n"},
    {"UTF-16LE with its mark, as Notepad saves it", Utf16File(u"[RankScore]\r\nScore=7\r\n"), 7,
     Utf16File(u"[RankScore]\r\nScore=42\r\n")},
    {"UTF-16BE with its mark", Utf16File(u"[RankScore]\r\nScore=7\r\n", false), 7,
     Utf16File(u"[RankScore]\r\nScore=42\r\n", false)},
    {"UTF-16LE, other sections and Korean around",
     Utf16File(u"[\xCC3D]\r\n\xC774\xB984=\xAE40\r\n[RankScore]\r\nName=\xAE40\r\nScore=3\r\n"
               u"[Sound]\r\nScore=8\r\n"),
     3,
     Utf16File(u"[\xCC3D]\r\n\xC774\xB984=\xAE40\r\n[RankScore]\r\nName=\xAE40\r\nScore=42\r\n"
               u"[Sound]\r\nScore=8\r\n")},
    {"UTF-16LE, a pair, lone surrogates and NUL kept unit for unit",
     Utf16File(u"[Other]\r\nK=a\xD800"
               u"b\xDC00"
               u"c\U0001F600\xDFFF\r\nN=a\0b\r\n[RankScore]\r\nScore=5\r\nEnd=\xD83D"sv),
     5,
     Utf16File(u"[Other]\r\nK=a\xD800"
               u"b\xDC00"
               u"c\U0001F600\xDFFF\r\nN=a\0b\r\n[RankScore]\r\nScore=42\r\nEnd=\xD83D"sv)},
    {"UTF-16LE, another section with Korean around",
     Utf16File(u"[Window]\r\nName=\xAE40\r\n[RankScore]\r\nScore=3\r\n[Sound]\r\nScore=8\r\n"), 3,
     Utf16File(u"[Window]\r\nName=\xAE40\r\n[RankScore]\r\nScore=42\r\n[Sound]\r\nScore=8\r\n")},
    {"UTF-16LE, section missing", Utf16File(u"[Other]\r\nA=1\r\n"), 0,
     Utf16File(u"[Other]\r\nA=1\r\n[RankScore]\r\nScore=42\r\n")},
    {"UTF-16BE, section missing", Utf16File(u"[Window]\r\nX=10\r\n", false), 0,
     Utf16File(u"[Window]\r\nX=10\r\n[RankScore]\r\nScore=42\r\n", false)},
    {"UTF-16BE, key missing, no final line end", Utf16File(u"[RankScore]\r\nA=1", false), 0,
     Utf16File(u"[RankScore]\r\nA=1\r\nScore=42", false)},
    {"UTF-16LE, lone CRs, quotes and blanks", Utf16File(u"[RankScore]\r\fScore\v=\"7\"\x1A\r"), 7,
     Utf16File(u"[RankScore]\r\fScore\v=\"42\"\x1A\r")},
    {"only a UTF-16LE mark", Utf16File(u""), 0, Utf16File(u"[RankScore]\nScore=42\n")},
    // A UTF-16 file that is not whole units, or is UTF-32, cannot be written back unit
    // for unit; it is no best-score file of the game's.
    {"UTF-16LE of an odd number of bytes", Utf16File(u"[RankScore]\r\nScore=7\r\n") + "\n", 0,
     std::nullopt},
    {"UTF-16BE of an odd number of bytes",
     Utf16File(u"[RankScore]\r\nScore=7\r\n", false).append(1, '\0'), 0, std::nullopt},
    {"UTF-32LE with its mark", std::string("\xFF\xFE\0\0[\0\0\0]\0\0\0\r\0\0\0\n\0\0\0", 20), 0,
     std::nullopt},
    {"UTF-32BE with its mark", std::string("\0\0\xFE\xFF\0\0\0[\0\0\0]\0\0\0\r\0\0\0\n", 20), 0,
     std::nullopt},
};

} // namespace quarvel::testing
