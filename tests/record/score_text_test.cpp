// The best score in Score.ini's text: the profile-style reading and the one-key
// line editor, on text alone, for every front end and every store of the text.
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>

#include "record/best_score.h"
#include "record/file_store.h"
#include "record/ini_text.h"
#include "record/score_shapes.h"
#include "record/text_encoding.h"

namespace quarvel {
namespace {

using testing::FileCase;
using testing::FileCases;
using testing::Utf16File;
using namespace std::string_literals;

// A row goes through up to four checks: the read, the saved text, the read of that saved text, and
// a second save. The table gives the first two; the last two must hold for any accepted save and
// so catch a row whose expected text would itself not read as 42.
TEST(ScoreText, EachShapeReadsAndIsRewrittenByteForByte) {
    for (const FileCase& c : FileCases) {
        EXPECT_EQ(BestInText(c.before), c.read) << c.what;
        const std::optional<std::string> saved = TextWithBest(c.before, 42);
        EXPECT_EQ(saved, c.afterSaving42) << c.what;
        if (saved) {
            EXPECT_EQ(BestInText(*saved), 42) << c.what;
            // A second save must change nothing; otherwise repeated saves could add another line
            // or blank each time and the file would keep growing.
            EXPECT_EQ(TextWithBest(*saved, 42), saved) << c.what << ": the same value again";
        }
    }
}

// Makes control bytes visible in a failure message: '\r' comes out as \x0D. Bytes from 0x20 up,
// quotes and backslashes included, are copied as they are, so the result is for reading and not
// for turning back.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const unsigned byte = static_cast<unsigned char>(c);
        out += byte < 0x20 ? "\\x" + std::to_string(byte / 16) + "0123456789ABCDEF"[byte % 16]
                           : std::string(1, c);
    }
    return out;
}

TEST(ScoreText, ShortTextsOfAnyShapeReadTheValueSavedInThem) {
    const std::string_view pieces[] = {
        "[",  "]",    "=",  "\r", "\n", " ",  ";", "#",         "\"",    "'",           "\f",
        "\v", "\x1A", "\t", "7",  "-",  "0x", "A", "RankScore", "Score", "[RankScore]", "Score="};
    // The fixed seed repeats the same texts on each run with one standard library; another
    // library's distributions may pick others.
    std::mt19937 random(9);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    int failures = 0;
    // A round that breaks both properties counts once; five failing rounds end the loop, so a
    // broken editor does not print 100000 messages.
    for (int round = 0; round < 100000 && failures < 5; ++round) {
        std::string text = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
        for (std::size_t n = length(random); n > 0; --n) {
            text += pieces[piece(random)];
        }
        const std::int32_t value = round % 3 == 0 ? -round : round;
        const std::string saved = WithIniValue(text, "RankScore", "Score", std::to_string(value));
        const bool readsBack = ReadIniInt(saved, "RankScore", "Score") == value;
        const bool settled =
            WithIniValue(saved, "RankScore", "Score", std::to_string(value)) == saved;
        EXPECT_TRUE(readsBack && settled) << '"' << Escaped(text) << "\" saved with " << value
                                          << " gives \"" << Escaped(saved) << '"';
        failures += readsBack && settled ? 0 : 1;
    }
}

// The text-level rules that a front end without files (the browser) uses.
TEST(ScoreText, TextsOverTheSizeLimitAreNeitherReadNorGrown) {
    EXPECT_EQ(BestInText("[RankScore]\nScore=12\n"), 12);
    EXPECT_EQ(BestInText(""), 0);
    // This is 21 bytes over the limit, with the value at the very start: reading 0 shows that the
    // whole text is refused rather than cut at the limit.
    const std::string large = "[RankScore]\nScore=12\n" + std::string(MaxScoreFileBytes, '\n');
    EXPECT_EQ(BestInText(large), 0) << "a text over the limit is not the game's";

    EXPECT_EQ(TextWithBest("", 5), std::optional<std::string>("[RankScore]\nScore=5\n"));
    EXPECT_EQ(TextWithBest("; mine\r\n[RankScore]\r\nScore=4\r\n", 5),
              std::optional<std::string>("; mine\r\n[RankScore]\r\nScore=5\r\n"));
    EXPECT_EQ(TextWithBest("[RankScore]\nScore=5\n", 5),
              std::optional<std::string>("[RankScore]\nScore=5\n"))
        << "already there: written again as it is";
    EXPECT_EQ(TextWithBest(large, 5), std::nullopt);
    // This text is 3 bytes under the limit, so it is the result that is too long: one comment line
    // without a line end needs 1 byte to end it and 20 more for the section and key lines.
    const std::string nearlyFull = std::string(MaxScoreFileBytes - 3, ';');
    EXPECT_EQ(TextWithBest(nearlyFull, 5), std::nullopt) << "would grow past the limit";
}

// What a save keeps in a text that another game may have saved into: the higher best,
// compared as numbers, where the text holds one; in the browser's string the same.
TEST(ScoreText, TheHigherOfTheTextsBestAndTheGamesIsKept) {
    struct Case {
        const char* what;
        std::string text;
        std::int32_t value;
        std::int32_t higher;
    };
    // A best counts as stored once the key is there, even with no number: an empty value is 0 and
    // beats -3. With the key or its section missing nothing is stored, and -3 wins although a
    // plain read would give 0.
    const Case cases[] = {
        {"text higher", "[RankScore]\nScore=16\n", 12, 16},
        {"text lower", "[RankScore]\r\nScore=12\r\n", 16, 16},
        {"equal", "[RankScore]\nScore=16\n", 16, 16},
        {"both negative, the text higher", "[RankScore]\nScore=-3\n", -5, -3},
        {"both negative, the game higher", "[RankScore]\nScore=-5\n", -3, -3},
        {"the text's limit", "[RankScore]\nScore=99999999999\n", INT32_MIN, INT32_MAX},
        {"negative under an empty value", "[RankScore]\nScore=\n", -3, 0},
        {"quoted, the text higher", "[RankScore]\nScore='20'\n", 12, 20},
        {"negative under empty quotes", "[RankScore]\nScore=\"\"\n", -3, 0},
        {"negative, nothing stored", "", -3, -3},
        {"negative, the key only in another section", "[Other]\nScore=5\n", -3, -3},
        {"negative, the key missing from its section", "[RankScore]\nName=Kim\n", -3, -3},
        {"over the size limit", "[RankScore]\nScore=50\n" + std::string(MaxScoreFileBytes, ';'), 7,
         7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HigherBest(c.text, c.value), c.higher) << c.what;
        EXPECT_EQ(HigherBestInUnits(TextToUnits(c.text), c.value), c.higher) << c.what << ", units";
    }
    // The negative value matters: were the refused file taken as a best of 0, the result would be
    // 0, not -3.
    const std::string oddLength = Utf16File(u"[RankScore]\r\nScore=50\r\n") + "\n";
    EXPECT_EQ(HigherBest(oddLength, -3), -3) << "a file that is not whole units holds none";
    EXPECT_EQ(HigherBest(Utf16File(u"[RankScore]\r\nScore=50\r\n", false), -3), 50);
}

TEST(ScoreText, EveryUtf16UnitComesBackAsItWasAndOnlyAsciiReadsAsAscii) {
    // `unsigned` and not char16_t, which would wrap from 0xFFFF to 0 and never leave the loop.
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
        const std::u16string units = u"=" + std::u16string(1, static_cast<char16_t>(unit)) + u"\n";
        const std::string text = UnitsToText(units);
        EXPECT_EQ(TextToUnits(text), units) << std::hex << unit;
        const bool ascii = unit < 0x80;
        EXPECT_EQ(text.size() == 3, ascii) << std::hex << unit;
        // The bytes between '=' and the line feed, from index 1 to size - 2, must all be 0x80 or
        // more, so that the text rules cannot take part of another character for a quote, bracket
        // or line end.
        for (std::size_t at = 1; !ascii && at + 1 < text.size(); ++at) {
            EXPECT_GE(static_cast<unsigned char>(text[at]), 0x80) << std::hex << unit;
        }
    }
}

std::u16string Repeated(std::u16string_view piece, std::size_t times) {
    std::u16string text;
    for (; times > 0; --times) {
        text += piece;
    }
    return text;
}

// The browser keeps the text as a string of UTF-16 units, any units at all.
TEST(ScoreText, UnitTextsReadAndOnlyTheValuesUnitsChange) {
    struct Case {
        const char* what;
        std::u16string before;
        std::int32_t read;
        std::optional<std::u16string> afterSaving42;
    };
    // Rows with a NUL carry the s suffix, since a bare literal would end there. The limit counts
    // bytes of the converted text, not units: U+CC3D takes three bytes, so a third of the limit in
    // units is already too much. In the last row std::size counts the literal's final NUL, which
    // the + 1 makes up for; the text is exactly MaxScoreFileBytes long and still reads 7, but 42
    // needs one byte more and is refused.
    const Case cases[] = {
        {"nothing stored", u"", 0, u"[RankScore]\nScore=42\n"},
        {"NUL in a later line", u"[RankScore]\r\nScore=1\r\n[Other]\r\nK=a\0b\r\nAfter=1\r\n"s, 1,
         u"[RankScore]\r\nScore=42\r\n[Other]\r\nK=a\0b\r\nAfter=1\r\n"s},
        {"NUL before the section", u"[Other]\r\nK=\0\r\n[RankScore]\r\nScore=-3\r\n"s, -3,
         u"[Other]\r\nK=\0\r\n[RankScore]\r\nScore=42\r\n"s},
        {"lone surrogates",
         u"[RankScore]\r\nScore=1\r\nK=a\xD800"
         u"b\xDC00"
         u"c\xDFFF\r\n",
         1,
         u"[RankScore]\r\nScore=42\r\nK=a\xD800"
         u"b\xDC00"
         u"c\xDFFF\r\n"},
        {"a high surrogate ends the text, section missing", u"[Other]\r\nK=\xD83D", 0,
         u"[Other]\r\nK=\xD83D\r\n[RankScore]\r\nScore=42\r\n"},
        {"a byte-order mark and a character beyond the BMP",
         u"\xFEFF[RankScore]\nName=\U0001F600\nScore=9\n", 9,
         u"\xFEFF[RankScore]\nName=\U0001F600\nScore=42\n"},
        {"the value already there", u"[RankScore]\nScore=42\n", 42, u"[RankScore]\nScore=42\n"},
        {"lone CRs, a quoted value and blanks", u"[RankScore]\r\fScore\v='9'\x1A\rName=\xAE40\r", 9,
         u"[RankScore]\r\fScore\v='42'\x1A\rName=\xAE40\r"},
        {"over the size limit",
         u"[RankScore]\nScore=7\n" + Repeated(u"\xCC3D", MaxScoreFileBytes / 3), 0, std::nullopt},
        {"at the limit, a save that would pass it",
         u"[RankScore]\nScore=7\n" +
             std::u16string(MaxScoreFileBytes - std::size("[RankScore]\nScore=7\n") + 1, u';'),
         7, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BestInUnits(c.before), c.read) << c.what;
        EXPECT_EQ(UnitsWithBest(c.before, 42), c.afterSaving42) << c.what;
    }
}

// Random units, surrogates and NUL among them, on the lines around the value: after a
// save they are there unit for unit, in the browser's string and in UTF-16 files.
TEST(ScoreText, AnyUnitsAroundTheValueAreKeptUnitForUnit) {
    std::mt19937 random(24);
    std::uniform_int_distribution<unsigned> unit(0, 0xFFFF);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    const auto junk = [&] {
        std::u16string text;
        for (std::size_t n = length(random); n > 0; --n) {
            const auto u = static_cast<char16_t>(unit(random));
            // CR and LF would end the line and let the rest of the junk start a new one, perhaps
            // as a header or key, so both become x.
            text += u == u'\r' || u == u'\n' ? u'x' : u;
        }
        return text;
    };
    int failures = 0;
    for (int round = 0; round < 20000 && failures < 5; ++round) {
        const std::u16string before = u"[Other]\r\nK=" + junk() + u"\r\n[RankScore]\r\nScore=7" +
                                      u"\r\nAfter=" + junk() + u"\r\n" + junk();
        std::u16string after = before;
        // The 7 here is the length of the text replaced, not the score; the new text is one unit
        // longer, and everything on both sides of it has to match `before`.
        after.replace(after.find(u"Score=7"), 7, u"Score=42");
        const bool units = UnitsWithBest(before, 42) == after;
        const bool little = TextWithBest(Utf16File(before), 42) == Utf16File(after);
        const bool big = TextWithBest(Utf16File(before, false), 42) == Utf16File(after, false);
        // The flags print as digits: 101 means that only the little-endian file went wrong. A
        // refused save is an empty optional, which equals no string, and so shows as 0.
        EXPECT_TRUE(units && little && big) << "round " << round << ": " << units << little << big;
        failures += units && little && big ? 0 : 1;
    }
}

TEST(ScoreText, ValuesReadLikeTheProfileIntegerRead) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Hexadecimal digits are a magnitude and stop at the range's end like decimal ones: 0X80000000
    // is 2147483648 and gives INT32_MAX, not the INT32_MIN of a wrapped cast. A prefix or sign
    // without digits gives 0.
    const Case cases[] = {
        {"0", 0},
        {"17", 17},
        {"+15", 15},
        {"-0", 0},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"0x7fffffff", INT32_MAX},
        {"0X80000000", INT32_MAX},
        {"-0x10", -16},
        {"0xZ", 0},
        {"0x", 0},
        {"-", 0},
        {"12 34", 12},
        {"3.9", 3},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseProfileInt(c.text), c.value) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace quarvel
