// The best-score file on real files: what each shape of file reads as, the exact
// bytes after a write, and that no failure or crash ever costs the file.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "record/best_score.h"
#include "record/ini_text.h"

#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

struct FileCase {
    const char* what;
    std::string before;
    std::int32_t read;
    std::string afterSaving42;
};

const FileCase FileCases[] = {
    {"empty file", "", 0, "[RankScore]\nScore=42\n"},
    {"written by the game", "[RankScore]\nScore=7\n", 7, "[RankScore]\nScore=42\n"},
    {"CRLF line ends", "[RankScore]\r\nScore=7\r\n", 7, "[RankScore]\r\nScore=42\r\n"},
    {"byte-order mark", "\xEF\xBB\xBF[RankScore]\nScore=9\n", 9,
     "\xEF\xBB\xBF[RankScore]\nScore=42\n"},
    {"only a byte-order mark", "\xEF\xBB\xBF", 0, "\xEF\xBB\xBF[RankScore]\nScore=42\n"},
    {"names in other case, spaces around names and value", "  [ rankscore ]  \n\tSCORE  =  -12  \n",
     -12, "  [ rankscore ]  \n\tSCORE  =  42  \n"},
    {"comments, blank lines and a line without =",
     "; kept\n# kept too\n\n[RankScore]\nnoise\n; Score=99\n\nScore=5\n", 5,
     "; kept\n# kept too\n\n[RankScore]\nnoise\n; Score=99\n\nScore=42\n"},
    {"other sections before and after",
     "[Window]\nX=10\n[RankScore]\nName=Kim\nScore=3\nAfter=1\n[Sound]\nScore=8\n", 3,
     "[Window]\nX=10\n[RankScore]\nName=Kim\nScore=42\nAfter=1\n[Sound]\nScore=8\n"},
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
    {"lone CR at the very end", "[RankScore\r", 0, "[RankScore\r\nScore=42\r\n"},
    {"lone CR after the value", "[RankScore]\nScore=7\r", 7, "[RankScore]\nScore=42\r"},
    {"lone CR ends the section, key missing", "[RankScore]\nA=1\r", 0,
     "[RankScore]\nA=1\r\nScore=42\n"},
    {"lone CR ends the text, section missing", "[Other]\r", 0,
     "[Other]\r\n[RankScore]\r\nScore=42\r\n"},
    {"CR inside a line ends nothing", "[Other]\r[RankScore]\nScore=5\n", 0,
     "[Other]\r[RankScore]\nScore=5\n[RankScore]\nScore=42\n"},
};

TEST(BestScoreFile, EachShapeReadsAndIsRewrittenByteForByte) {
    for (const FileCase& c : FileCases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        WriteBytes(file, c.before);
        EXPECT_EQ(LoadBest(file), c.read) << c.what;
        SaveBest(file, 42);
        EXPECT_EQ(ReadBytes(file), c.afterSaving42) << c.what;
        EXPECT_EQ(LoadBest(file), 42) << c.what;
    }
}

ino_t InodeOf(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(BestScoreFile, AfterAnySaveTheFileReadsTheValueSavedAndTheSameValueIsNotRewritten) {
    const std::int32_t values[] = {42, 0, -1, INT32_MAX, INT32_MIN, 7};
    for (const FileCase& c : FileCases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        WriteBytes(file, c.before);
        for (const std::int32_t value : values) {
            SaveBest(file, value);
            EXPECT_EQ(LoadBest(file), value) << c.what << ", saved " << value;
            const std::string bytes = ReadBytes(file);
            const ino_t inode = InodeOf(file);
            SaveBest(file, value);
            EXPECT_EQ(InodeOf(file), inode) << c.what << ", saved " << value << " again";
            EXPECT_EQ(ReadBytes(file), bytes) << c.what << ", saved " << value << " again";
        }
    }
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

TEST(BestScoreFile, ShortTextsOfAnyShapeReadTheValueSavedInThem) {
    const std::string_view pieces[] = {"[", "]", "=",         "\r",    "\n", " ",
                                       ";", "#", "RankScore", "Score", "7",  "\t"};
    std::mt19937 random(9);
    std::uniform_int_distribution<std::size_t> length(0, 9);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    int failures = 0;
    for (int round = 0; round < 20000 && failures < 5; ++round) {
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

TEST(BestScoreFile, ValuesReadLikeTheProfileIntegerRead) {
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

TEST(BestScoreFile, ValuesAreWrittenAsPlainDecimal) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"}, {5, "5"}, {-5, "-5"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) {
        TempFolder folder;
        SaveBest(folder / "Score.ini", value);
        EXPECT_EQ(ReadBytes(folder / "Score.ini"),
                  std::string("[RankScore]\nScore=") + text + "\n");
        EXPECT_EQ(LoadBest(folder / "Score.ini"), value);
    }
}

TEST(BestScoreFile, MissingFileReadsZeroAndIsCreatedWithItsFolders) {
    TempFolder folder;
    const fs::path file = folder.Path() / "deep" / "er" / "Score.ini";
    EXPECT_EQ(LoadBest(file), 0);
    const mode_t oldMask = ::umask(022);
    SaveBest(file, 3);
    ::umask(oldMask);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\nScore=3\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
}

TEST(BestScoreFile, NewFileFollowsTheUmask) {
    TempFolder folder;
    const mode_t oldMask = ::umask(077);
    SaveBest(folder / "Score.ini", 3);
    ::umask(oldMask);
    EXPECT_EQ(fs::status(folder / "Score.ini").permissions(), fs::perms(0600));
}

TEST(BestScoreFile, RewriteKeepsTheFilesPermissionsAndLeavesNoTemporary) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, "[RankScore]\nScore=1\n");
    fs::permissions(file, fs::perms(0640));
    SaveBest(file, 2);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(BestScoreFile, LinkToTheFileStaysALink) {
    TempFolder folder;
    WriteBytes(folder / "real.ini", "[RankScore]\nScore=1\n");
    fs::create_symlink(folder / "real.ini", folder / "Score.ini");
    SaveBest(folder / "Score.ini", 9);
    EXPECT_TRUE(fs::is_symlink(folder / "Score.ini"));
    EXPECT_EQ(ReadBytes(folder / "real.ini"), "[RankScore]\nScore=9\n");
}

// Runs `body` in a child process, as the unprivileged user "nobody" when the tests
// run as root, since root may write where nobody else may. Returns its exit code.
template <class Body>
int InChild(Body body, bool asNobody) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(90);
        }
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

const std::string Stored = "[Other]\nKeep=this line\n[RankScore]\nScore=11\n";

TEST(BestScoreFile, ReadOnlyFileIsLeftAsItWas) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, Stored);
    fs::permissions(file, fs::perms(0444));
    SaveBest(file, 99);
    EXPECT_EQ(ReadBytes(file), Stored);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    EXPECT_EQ(LoadBest(file), 11);
}

TEST(BestScoreFile, ReadOnlyFolderLeavesTheFileAndNoTemporary) {
    TempFolder folder;
    const fs::path data = folder / "data";
    fs::create_directory(data);
    WriteBytes(data / "Score.ini", Stored);
    if (::geteuid() == 0) {
        // The file is nobody's own and writable to them; only the folder is not.
        ASSERT_EQ(::chown((data / "Score.ini").c_str(), 65534, 65534), 0);
    } else {
        fs::permissions(data, fs::perms(0555));
    }
    EXPECT_EQ(InChild([&] { SaveBest(data / "Score.ini", 99); }, true), 0);
    EXPECT_EQ(ReadBytes(data / "Score.ini"), Stored);
    EXPECT_EQ(EntriesIn(data), 1u);
}

TEST(BestScoreFile, MissingFolderThatCannotBeMadeChangesNothing) {
    TempFolder folder;
    WriteBytes(folder / "blocker", "a file where a folder should be");
    SaveBest(folder.Path() / "blocker" / "Score.ini", 5);
    EXPECT_EQ(ReadBytes(folder / "blocker"), "a file where a folder should be");
    EXPECT_EQ(LoadBest(folder.Path() / "blocker" / "Score.ini"), 0);

    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    if (::geteuid() != 0) {
        fs::permissions(locked, fs::perms(0555));
    }
    EXPECT_EQ(InChild([&] { SaveBest(locked / "sub" / "Score.ini", 5); }, true), 0);
    EXPECT_EQ(EntriesIn(locked), 0u);
}

TEST(BestScoreFile, FolderWhereTheFileShouldBeIsLeftAlone) {
    TempFolder folder;
    fs::create_directory(folder / "Score.ini");
    EXPECT_EQ(LoadBest(folder / "Score.ini"), 0);
    SaveBest(folder / "Score.ini", 5);
    EXPECT_TRUE(fs::is_directory(folder / "Score.ini"));
    EXPECT_EQ(EntriesIn(folder / "Score.ini"), 0u);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(BestScoreFile, FullDiskLeavesTheOldFileAndNoTemporary) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, Stored);
    // A file size limit makes the write fail as a full disk would.
    const int status = InChild(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            SaveBest(file, 12345);
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(file), Stored);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

std::string WithScore(int value) {
    return "[Other]\nKeep=this line\n[RankScore]\nScore=" + std::to_string(value) + "\n";
}

TEST(BestScoreFile, WriterKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    std::mt19937 moments(2026);
    std::uniform_int_distribution<int> delayUs(0, 1500);
    int old = 0;
    int renewed = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string before = WithScore(round);
        WriteBytes(file, before);
        const pid_t child = ::fork();
        if (child == 0) {
            SaveBest(file, 1000000 + round);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(moments)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string after = ReadBytes(file);
        if (after == before) {
            ++old;
        } else {
            ASSERT_EQ(after, WithScore(1000000 + round)) << "round " << round;
            ++renewed;
        }
    }
    // The moments spread over the whole write: some kills came before the rename,
    // some after.
    EXPECT_GT(old, 0);
    EXPECT_GT(renewed, 0);
}

TEST(BestScoreFile, TwoWritersAtOnceLeaveOneWholeValue) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, WithScore(0));
    constexpr int Writes = 300;
    const auto writer = [&](int base) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 1; i <= Writes; ++i) {
                SaveBest(file, base + i);
            }
            ::_exit(0);
        }
        return child;
    };
    const pid_t first = writer(10000);
    const pid_t second = writer(20000);
    int reads = 0;
    bool whole = true;
    for (;;) {
        const std::string text = ReadBytes(file);
        const std::int32_t value = LoadBest(file);
        whole = whole && (text == WithScore(ParseProfileInt(text.substr(text.rfind('=') + 1))));
        whole = whole && value >= 0;
        ++reads;
        int status = 0;
        if (::waitpid(first, &status, WNOHANG) == first) {
            ::waitpid(second, &status, 0);
            break;
        }
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(reads, 1);
    const std::int32_t last = LoadBest(file);
    EXPECT_TRUE(last == 10000 + Writes || last == 20000 + Writes) << last;
    EXPECT_EQ(ReadBytes(file), WithScore(last));
}

} // namespace
} // namespace quarvel
