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

namespace quarvel {
namespace {

using testing::FileCase;
using testing::FileCases;

TEST(ScoreText, EachShapeReadsAndIsRewrittenByteForByte) {
    for (const FileCase& c : FileCases) {
        EXPECT_EQ(BestInText(c.before), c.read) << c.what;
        const std::optional<std::string> saved = TextWithBest(c.before, 42);
        ASSERT_TRUE(saved) << c.what;
        EXPECT_EQ(*saved, c.afterSaving42) << c.what;
        EXPECT_EQ(BestInText(*saved), 42) << c.what;
        EXPECT_EQ(TextWithBest(*saved, 42), std::nullopt) << c.what << ": the same value again";
    }
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

TEST(ScoreText, ShortTextsOfAnyShapeReadTheValueSavedInThem) {
    const std::string_view pieces[] = {"[", "]",  "=",           "\r",        "\n",
                                       " ", ";",  "#",           "RankScore", "Score",
                                       "7", "\t", "[RankScore]", "Score="};
    std::mt19937 random(9);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    int failures = 0;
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
    const std::string large = "[RankScore]\nScore=12\n" + std::string(MaxScoreFileBytes, '\n');
    EXPECT_EQ(BestInText(large), 0) << "a text over the limit is not the game's";

    EXPECT_EQ(TextWithBest("", 5), std::optional<std::string>("[RankScore]\nScore=5\n"));
    EXPECT_EQ(TextWithBest("; mine\r\n[RankScore]\r\nScore=4\r\n", 5),
              std::optional<std::string>("; mine\r\n[RankScore]\r\nScore=5\r\n"));
    EXPECT_EQ(TextWithBest("[RankScore]\nScore=5\n", 5), std::nullopt) << "already there";
    EXPECT_EQ(TextWithBest(large, 5), std::nullopt);
    const std::string nearlyFull = std::string(MaxScoreFileBytes - 3, ';');
    EXPECT_EQ(TextWithBest(nearlyFull, 5), std::nullopt) << "would grow past the limit";
}

TEST(ScoreText, ValuesReadLikeTheProfileIntegerRead) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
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
