// The best-score file on real files: what each shape of file reads as, the exact
// bytes after a write, and that no failure or crash ever costs the file.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "record/best_score.h"
#include "record/file_store.h"
#include "record/ini_text.h"
#include "record/score_shapes.h"

#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::FileCase;
using testing::FileCases;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

TEST(BestScoreFile, EachShapeReadsAndIsRewrittenByteForByte) {
    for (const FileCase& c : FileCases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        WriteBytes(file, c.before);
        EXPECT_EQ(LoadBest(file), c.read) << c.what;
        const std::int32_t kept = SaveBest(file, 42);
        // A file that holds more (a huge number) keeps it, written as decimal; one that
        // is left as it was holds no best for the game.
        EXPECT_EQ(kept, c.afterSaving42 ? std::max(c.read, 42) : 42) << c.what;
        EXPECT_EQ(ReadBytes(file), !c.afterSaving42 ? c.before
                                   : c.read > 42    ? *TextWithBest(c.before, kept)
                                                    : *c.afterSaving42)
            << c.what;
        EXPECT_EQ(LoadBest(file), c.afterSaving42 ? kept : c.read) << c.what;
    }
}

// Follows links, and gives 0 when the file cannot be looked up. A changed number shows that a new
// file took the place of the old one; an unchanged one, together with equal bytes, that the file
// was left alone.
ino_t InodeOf(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(BestScoreFile, AfterAnySaveTheFileReadsTheBestKeptAndTheSameSaveIsWrittenAgainAsItWas) {
    const std::int32_t values[] = {42, 0, -1, INT32_MAX, INT32_MIN, 7};
    for (const FileCase& c : FileCases) {
        for (const std::int32_t value : values) {
            TempFolder folder;
            const fs::path file = folder / "Score.ini";
            WriteBytes(file, c.before);
            const std::int32_t kept = SaveBest(file, value);
            EXPECT_EQ(LoadBest(file), c.afterSaving42 ? kept : c.read)
                << c.what << ", saved " << value;
            const std::string bytes = ReadBytes(file);
            const ino_t inode = InodeOf(file);
            EXPECT_EQ(SaveBest(file, value), kept) << c.what << ", saved " << value << " again";
            EXPECT_EQ(InodeOf(file) != inode, c.afterSaving42.has_value())
                << c.what << ", saved " << value << " again: replaced or left alone";
            EXPECT_EQ(ReadBytes(file), bytes) << c.what << ", saved " << value << " again";
        }
    }
}

// Two games share the file: each save keeps the higher of the file's best and the
// game's, and that is the game's best from then on. Only a best that a game would read
// counts: a missing file, one without the key and one that is not the game's hold none.
TEST(BestScoreFile, ASaveKeepsTheHigherOfTheFilesBestAndTheGames) {
    const std::string other = "[Other]\nKeep=this line\n";
    const auto with = [](const std::string& before, const char* value) {
        return before + "[RankScore]\nScore=" + value + "\n";
    };
    struct Case {
        const char* what;
        std::optional<std::string> before; // nothing: no file
        std::int32_t saved;
        std::int32_t kept;
        std::optional<std::string> after; // nothing: left as it was
    };
    const Case cases[] = {
        {"file higher", with(other, "16"), 12, 16, with(other, "16")},
        {"file lower", with(other, "12"), 16, 16, with(other, "16")},
        {"equal", with(other, "16"), 16, 16, with(other, "16")},
        {"file higher, in hexadecimal", with("", "0x20 points"), 12, 32, with("", "32")},
        {"both negative, the file higher", with("", "-3"), -5, -3, with("", "-3")},
        {"both negative, the game higher", with("", "-5"), -3, -3, with("", "-3")},
        {"negative under the file's 0", with("", "0"), -3, 0, with("", "0")},
        {"negative under an empty value, which reads as 0", with("", ""), -3, 0, with("", "0")},
        {"negative, the file missing", std::nullopt, -3, -3, with("", "-3")},
        {"negative, the file empty", "", -3, -3, with("", "-3")},
        {"negative, the key missing", other, -3, -3, with(other, "-3")},
        {"an odd number of UTF-16 bytes", testing::Utf16File(u"[RankScore]\r\nScore=50\r\n") + "\n",
         -3, -3, std::nullopt},
        {"over the size limit", with("", "50") + std::string(MaxScoreFileBytes, '\n'), -3, -3,
         std::nullopt},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        if (c.before) {
            WriteBytes(file, *c.before);
        }
        EXPECT_EQ(SaveBest(file, c.saved), c.kept) << c.what;
        EXPECT_EQ(ReadBytes(file), c.after ? *c.after : c.before.value_or("")) << c.what;
    }
}

TEST(BestScoreFile, ValuesAreWrittenAsPlainDecimal) {
    // INT32_MIN is in the list because its magnitude does not fit in 32 signed bits, so writing a
    // minus and then the negated value would overflow.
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
    // The umask decides the mode of a new file: 0666 without the bits of 022 is 0644. It belongs
    // to the whole process, so it is put back before the test goes on.
    const mode_t oldMask = ::umask(022);
    SaveBest(file, 3);
    ::umask(oldMask);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\nScore=3\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
}

TEST(BestScoreFile, NewFileFollowsTheUmask) {
    TempFolder folder;
    // 0666 without the bits of 077 leaves 0600, so a fixed mode of 0644 would fail here.
    const mode_t oldMask = ::umask(077);
    SaveBest(folder / "Score.ini", 3);
    ::umask(oldMask);
    EXPECT_EQ(fs::status(folder / "Score.ini").permissions(), fs::perms(0600));
}

TEST(BestScoreFile, RewriteKeepsTheFilesPermissionsAndLeavesNoTemporary) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, "[RankScore]\nScore=1\n");
    // A new file under a umask of 022 would get 0644, so 0640 shows that the mode was carried over
    // from the old file.
    fs::permissions(file, fs::perms(0640));
    SaveBest(file, 2);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // The one entry is the score file itself; a temporary left behind would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// Runs `body` in a child process, as the unprivileged user "nobody" when the tests
// run as root, since root may write where nobody else may. Returns its exit code.
template <class Body>
int InChild(Body body, bool asNobody) {
    // What gtest records in the child is lost to the parent, so a body reports through its exit
    // code. The child leaves with _exit, which skips the parent's exit handlers and does not flush
    // its buffered output a second time.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group has to go first: after setuid the process may no longer change it. Code 90
        // tells a failure to change user from a failure in the body.
        if (asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(90);
        }
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal is moved above 100, so an abort, signal 6, comes back as 106 and is not
    // taken for an exit code of 6.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Counts the direct entries, hidden ones included, but not what lies in subfolders. The
// temporaries begin with a dot and so are counted.
std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

const std::string Stored = "[Other]\nKeep=this line\n[RankScore]\nScore=11\n";
// The same id that InChild changes to.
constexpr uid_t Nobody = 65534;

// The game reads the umask once, at its start, while it has one thread: later saves
// make new files under that one and leave the umask as it is.
TEST(BestScoreFile, NewFileFollowsTheUmaskReadAtTheStart) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    const int status = InChild(
        [&] {
            ::umask(027);
            RememberUmask();
            if (::umask(077) != 027) {
                ::_exit(1);
            }
            SaveBest(file, 3);
            ::_exit(fs::status(file).permissions() == fs::perms(0640) ? 0 : 2);
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\nScore=3\n");
}

TEST(BestScoreFile, ReadOnlyFileIsLeftAsItWas) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, Stored);
    // Renaming a new file over this one needs write permission on the folder alone, which is
    // there. The file's mode would not stop the rename, so the save has to respect it by itself,
    // also when run as root.
    fs::permissions(file, fs::perms(0444));
    SaveBest(file, 99);
    EXPECT_EQ(ReadBytes(file), Stored);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    EXPECT_EQ(LoadBest(file), 11);
}

// A file the game cannot read holds no best for it; one it may read but not write
// still holds the best it reads.
TEST(BestScoreFile, AFileTheGameCannotReadHoldsNoBestOneItCannotWriteStillDoes) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        fs::perms mode;
        bool anotherOwners;
        std::int32_t saved;
        std::int32_t kept;
    };
    const Case cases[] = {
        // Root reads any file; a file of another owner is not the player's either.
        {"unreadable", fs::perms::none, root, -3, -3},
        {"read-only", fs::perms(0444), false, 7, 11},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        WriteBytes(file, Stored);
        fs::permissions(file, c.mode);
        if (c.anotherOwners) {
            ASSERT_EQ(::chown(file.c_str(), Nobody, Nobody), 0);
        }
        EXPECT_EQ(SaveBest(file, c.saved), c.kept) << c.what;
        fs::permissions(file, fs::perms(0644));
        EXPECT_EQ(ReadBytes(file), Stored) << c.what << ": left as it was";
    }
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
    // An exit code of 0 shows that SaveBest returned normally: an uncaught exception would abort
    // the child and give 106.
    EXPECT_EQ(InChild([&] { SaveBest(data / "Score.ini", 99); }, true), 0);
    EXPECT_EQ(ReadBytes(data / "Score.ini"), Stored);
    EXPECT_EQ(EntriesIn(data), 1u);
}

TEST(BestScoreFile, MissingFolderThatCannotBeMadeChangesNothing) {
    TempFolder folder;
    // A regular file in the place of a folder makes creating the path fail for root as well, so
    // this half runs without a child.
    WriteBytes(folder / "blocker", "a file where a folder should be");
    SaveBest(folder.Path() / "blocker" / "Score.ini", 5);
    EXPECT_EQ(ReadBytes(folder / "blocker"), "a file where a folder should be");
    EXPECT_EQ(LoadBest(folder.Path() / "blocker" / "Score.ini"), 0);

    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    // As root no change is needed: the folder belongs to root and the child runs as another user.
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
    // A file cannot be renamed over a folder, so the save can fail as late as its last step. The
    // counts below show that it leaves no temporary, neither inside the folder nor beside it.
    SaveBest(folder / "Score.ini", 5);
    EXPECT_TRUE(fs::is_directory(folder / "Score.ini"));
    EXPECT_EQ(EntriesIn(folder / "Score.ini"), 0u);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

// The kind of a folder entry, without following it when it is a link.
mode_t KindOf(const fs::path& entry) {
    struct stat info {};
    return ::lstat(entry.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

std::string LinkText(const fs::path& entry) {
    // With an error code, a missing entry gives false instead of an exception, and the result is
    // then empty, as for an entry that is not a link.
    std::error_code error;
    return fs::is_symlink(entry, error) ? fs::read_symlink(entry, error).string() : "";
}

// Runs `body` in a child process that a watchdog ends when it hangs, so that a
// blocking open fails the test instead of stopping it.
template <class Body>
int WithWatchdog(Body body) {
    return InChild(
        [&] {
            ::alarm(20);
            // The alarm is not caught, so if the body is still running after 20 seconds the signal
            // ends the child.
            body();
        },
        false);
}

// Follows the numbering of InChild for signals: SIGALRM is 14 on Linux, which gives 114.
constexpr int KilledByWatchdog = 100 + SIGALRM;

TEST(BestScoreFile, AnythingButARegularFileReadsZeroIsNeverWrittenAndNeverBlocks) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& folder);
    };
    const Case cases[] = {
        {"named pipe",
         [](const fs::path& folder) { ::mkfifo((folder / "Score.ini").c_str(), 0644); }},
        {"link to a named pipe beside it",
         [](const fs::path& folder) {
             ::mkfifo((folder / "pipe").c_str(), 0644);
             // The link text is relative and is resolved from the folder that holds the link, so
             // it names the pipe beside it.
             fs::create_symlink("pipe", folder / "Score.ini");
         }},
        {"socket",
         [](const fs::path& folder) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (folder / "Score.ini").string();
             // copy() adds no terminating null. The address starts out zeroed and one byte is kept
             // back, so the path stays terminated; bind then makes the entry, which remains after
             // the socket is closed.
             path.copy(address.sun_path, sizeof address.sun_path - 1);
             ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             ::close(fd);
         }},
        {"link to a device",
         [](const fs::path& folder) { fs::create_symlink("/dev/zero", folder / "Score.ini"); }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        c.make(folder.Path());
        const fs::path file = folder / "Score.ini";
        // Kind, link text and entry count are taken before the save, so that a replaced entry, a
        // redirected link or a new file beside it is noticed afterwards.
        const mode_t kind = KindOf(file);
        const std::string link = LinkText(file);
        const std::size_t entries = EntriesIn(folder.Path());
        // A reader of our own sees anything written into a pipe.
        std::error_code error;
        // Without O_NONBLOCK this open would itself wait for a writer. With a reader in place, a
        // writer's open succeeds at once and its bytes stay in the pipe to be found below. is_fifo
        // follows links, so the linked pipe is watched too.
        const int pipeReader =
            fs::is_fifo(file, error) ? ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        // Exit code 1 means that the first read was not zero, 2 that the read after the save was
        // not.
        const int status = WithWatchdog([&] {
            if (LoadBest(file) != 0) {
                ::_exit(1);
            }
            SaveBest(file, 5);
            if (LoadBest(file) != 0) {
                ::_exit(2);
            }
        });
        EXPECT_NE(status, KilledByWatchdog) << c.what << ": the game hung";
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(KindOf(file), kind) << c.what;
        EXPECT_EQ(LinkText(file), link) << c.what;
        EXPECT_EQ(EntriesIn(folder.Path()), entries) << c.what;
        if (pipeReader >= 0) {
            char byte = 0;
            // An empty pipe gives 0 when no writer is left, or -1 while one still has it open.
            // Only a result of 1 means that a byte was written.
            EXPECT_LE(::read(pipeReader, &byte, 1), 0) << c.what << ": written";
            ::close(pipeReader);
        }
    }
}

// Another copy of the game may have saved, or the player may have put something
// there, between the reading and the replacing.
TEST(BestScoreFile, WhatCameInItsPlaceSinceItWasReadIsLeftAlone) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    const StoredFile missing = ReadStoredFile(file);
    ASSERT_EQ(missing.state, FileState::Missing);
    WriteBytes(file, "[RankScore]\nScore=9\n");
    EXPECT_FALSE(ReplaceStoredFile(file, missing, "[RankScore]\nScore=1\n"));
    EXPECT_EQ(ReadBytes(file), "[RankScore]\nScore=9\n");

    const StoredFile regular = ReadStoredFile(file);
    ASSERT_EQ(regular.state, FileState::Regular);
    fs::remove(file);
    EXPECT_FALSE(ReplaceStoredFile(file, regular, "[RankScore]\nScore=1\n"));
    EXPECT_EQ(EntriesIn(folder.Path()), 0u);

    fs::create_directory(file);
    EXPECT_FALSE(ReplaceStoredFile(file, regular, "[RankScore]\nScore=1\n"));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    EXPECT_EQ(EntriesIn(file), 0u);
}

TEST(BestScoreFile, AnUnusableFileIsNeverReplaced) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    const std::string large(MaxScoreFileBytes + 1, ';');
    WriteBytes(file, large);
    const StoredFile stored = ReadStoredFile(file);
    ASSERT_EQ(stored.state, FileState::Unusable);
    EXPECT_FALSE(ReplaceStoredFile(file, stored, "[RankScore]\nScore=1\n"));
    EXPECT_TRUE(ReadBytes(file) == large);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(BestScoreFile, FileOverTheSizeLimitReadsZeroAndIsLeftAlone) {
    // The key comes first, so that only the size can keep it from being read.
    const auto sized = [](std::size_t size, int value) {
        std::string text = "[RankScore]\nScore=" + std::to_string(value) + "\n";
        text.resize(size, '\n');
        return text;
    };
    struct Case {
        const char* what;
        std::size_t size;
        std::int32_t read;
        std::int32_t saved;
        std::int32_t readAfter;
    };
    // At the limit, 9 takes the one byte that 7 took and the size stays the same, while 10 needs a
    // byte more and passes it. That save must be refused as a whole.
    const Case cases[] = {
        {"one byte over the limit", MaxScoreFileBytes + 1, 0, 9, 0},
        {"far over the limit", 4 * MaxScoreFileBytes, 0, 9, 0},
        {"exactly at the limit", MaxScoreFileBytes, 7, 9, 9},
        {"at the limit, a save that would pass it", MaxScoreFileBytes, 7, 10, 7},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        const std::string before = sized(c.size, 7);
        WriteBytes(file, before);
        const ino_t inode = InodeOf(file);
        EXPECT_EQ(LoadBest(file), c.read) << c.what;
        SaveBest(file, c.saved);
        EXPECT_EQ(LoadBest(file), c.readAfter) << c.what;
        // Where the value read afterwards is the one saved, the save was due to succeed; in the
        // other rows it must not touch the file, not even to write the same bytes anew.
        if (c.readAfter == c.saved) {
            EXPECT_EQ(ReadBytes(file), sized(c.size, c.saved)) << c.what;
        } else {
            EXPECT_EQ(InodeOf(file), inode) << c.what;
            // Compared inside EXPECT_TRUE so that a failure does not print two texts of this size.
            EXPECT_TRUE(ReadBytes(file) == before) << c.what << ": changed";
        }
        EXPECT_EQ(EntriesIn(folder.Path()), 1u) << c.what;
    }
}

TEST(BestScoreFile, LinksAreFollowedOnlyToThePlayersOwnFilesInTheDataFolder) {
    const std::string one = "[RankScore]\nScore=1\n";
    const std::string nine = "[RankScore]\nScore=9\n";
    // `target` is the file whose bytes are checked after the save: the link's destination where it
    // has a real one, else a bystander that must keep its score of 1.
    struct Case {
        const char* what;
        void (*make)(const fs::path& data, const fs::path& outside);
        const char* target; // under the temporary folder
        std::int32_t read;
        bool followed;
        bool needsRoot;
    };
    // Both folders start with a real.ini that scores 1. A read of 1 therefore means that the link
    // was followed, and 0 that it was refused.
    const Case cases[] = {
        {"link to a file beside it",
         [](const fs::path& data, const fs::path&) {
             fs::create_symlink("real.ini", data / "Score.ini");
         },
         "data/real.ini", 1, true, false},
        {"link into a subfolder",
         [](const fs::path& data, const fs::path&) {
             fs::create_directory(data / "sub");
             fs::rename(data / "real.ini", data / "sub" / "real.ini");
             fs::create_symlink("sub/real.ini", data / "Score.ini");
         },
         "data/sub/real.ini", 1, true, false},
        {"absolute link to a link to a file beside it",
         [](const fs::path& data, const fs::path&) {
             // Two steps, one relative and one absolute: the file is reached only if the whole
             // chain is resolved.
             fs::create_symlink("real.ini", data / "via");
             fs::create_symlink(data / "via", data / "Score.ini");
         },
         "data/real.ini", 1, true, false},
        {"link out of the data folder",
         [](const fs::path& data, const fs::path&) {
             fs::create_symlink("../outside/real.ini", data / "Score.ini");
         },
         "outside/real.ini", 0, false, false},
        {"link out through a linked folder",
         [](const fs::path& data, const fs::path&) {
             fs::create_directory_symlink("../outside", data / "out");
             // The text "out/real.ini" has no ".." and looks as if it stayed in the data folder.
             // Only resolving the folder link shows that the file lies outside.
             fs::create_symlink("out/real.ini", data / "Score.ini");
         },
         "outside/real.ini", 0, false, false},
        {"link to a file of another owner",
         [](const fs::path& data, const fs::path&) {
             ::chown((data / "real.ini").c_str(), Nobody, Nobody);
             fs::create_symlink("real.ini", data / "Score.ini");
         },
         "data/real.ini", 0, false, true},
        {"file of another owner in its place",
         [](const fs::path& data, const fs::path&) {
             fs::rename(data / "real.ini", data / "Score.ini");
             ::chown((data / "Score.ini").c_str(), Nobody, Nobody);
         },
         "data/Score.ini", 0, false, true},
        {"dangling link",
         [](const fs::path& data, const fs::path&) {
             // Nothing exists under this name, and the entry count below shows that a save does
             // not create it through the link.
             fs::create_symlink("gone.ini", data / "Score.ini");
         },
         "data/real.ini", 0, false, false},
        {"link to itself",
         [](const fs::path& data, const fs::path&) {
             // Resolving this link never ends in a file; the system gives up with an error, which
             // must read as zero.
             fs::create_symlink("Score.ini", data / "Score.ini");
         },
         "data/real.ini", 0, false, false},
        {"link to a folder",
         [](const fs::path& data, const fs::path&) {
             fs::create_directory(data / "sub");
             fs::create_directory_symlink("sub", data / "Score.ini");
         },
         "data/real.ini", 0, false, false},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue; // only root can give a file to another owner
        }
        TempFolder folder;
        const fs::path data = folder / "data";
        const fs::path outside = folder / "outside";
        fs::create_directory(data);
        fs::create_directory(outside);
        WriteBytes(data / "real.ini", one);
        WriteBytes(outside / "real.ini", one);
        c.make(data, outside);
        const fs::path file = data / "Score.ini";
        const std::string link = LinkText(file);
        const std::size_t entries = EntriesIn(data) + EntriesIn(outside);

        EXPECT_EQ(LoadBest(file), c.read) << c.what;
        SaveBest(file, 9);
        EXPECT_EQ(LoadBest(file), c.followed ? 9 : c.read) << c.what;
        // A save through a link must renew the target itself. For a refused link this shows that
        // the file behind it kept its bytes.
        EXPECT_EQ(ReadBytes(folder / c.target), c.followed ? nine : one) << c.what;
        // A rename onto Score.ini would put a plain file where the link was, so it has to go to
        // the resolved path instead.
        EXPECT_EQ(LinkText(file), link) << c.what << ": the link was replaced";
        EXPECT_EQ(EntriesIn(data) + EntriesIn(outside), entries) << c.what;
    }
}

TEST(BestScoreFile, FullDiskLeavesTheOldFileAndNoTemporary) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, Stored);
    // A file size limit makes the write fail as a full disk would.
    const int status = InChild(
        [&] {
            // By default this signal kills the process. Ignored, it lets the write fail with an
            // error that the save has to handle.
            std::signal(SIGXFSZ, SIG_IGN);
            // 16 bytes are fewer than the new text needs, so the write can begin but not finish.
            // The limit holds for the whole process, which is why it is set in a child.
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            SaveBest(file, 12345);
        },
        false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadBytes(file), Stored);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

// The text of Stored with another score, so WithScore(n) is what a save of n over Stored must
// leave.
std::string WithScore(int value) {
    return "[Other]\nKeep=this line\n[RankScore]\nScore=" + std::to_string(value) + "\n";
}

// A temporary named as the game names them: the prefix and six letters or digits.
std::string TemporaryName(int index) {
    const std::string digits = std::to_string(100000 + index);
    return ".Score.ini.tmp-T" + digits.substr(digits.size() - 5);
}

// Names beside the file that start like a temporary's but are not the game's.
const char* const NotTemporaries[] = {".Score.ini.tmp-notes", ".Score.ini.tmp-1234-5",
                                      ".Score.ini.tmp-abcdefg"};

TEST(BestScoreFile, StaleTemporariesNeverCostASaveAndAreRemoved) {
    constexpr int Names = 1024;
    struct Case {
        const char* what;
        int folders; // the first names are folders, which no writer leaves behind
        int held;    // the next names are held by a writer still at work
        int others;  // the next names are another user's
    };
    const Case cases[] = {
        {"every name left by killed writers", 0, 0, 0},
        {"the first names held by a writer at work", 0, 10, 0},
        {"the first names taken by folders", 5, 0, 0},
        {"the first names another user's", 0, 0, ::geteuid() == 0 ? 3 : 0},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        WriteBytes(file, Stored);
        for (const char* name : NotTemporaries) {
            WriteBytes(folder / name, "the player's");
        }
        std::vector<int> heldFiles;
        for (int i = 0; i < Names; ++i) {
            const fs::path name = folder / TemporaryName(i);
            if (i < c.folders) {
                fs::create_directory(name);
                continue;
            }
            WriteBytes(name, "[RankScore]\nSco");
            if (i < c.folders + c.held) {
                heldFiles.push_back(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(heldFiles.back(), LOCK_EX), 0);
            } else if (i < c.folders + c.held + c.others) {
                ASSERT_EQ(::chown(name.c_str(), Nobody, Nobody), 0);
            }
        }
        SaveBest(file, 12345);
        EXPECT_EQ(ReadBytes(file), WithScore(12345)) << c.what;
        EXPECT_EQ(EntriesIn(folder.Path()),
                  1 + std::size(NotTemporaries) +
                      static_cast<std::size_t>(c.folders + c.held + c.others))
            << c.what;
        for (const char* name : NotTemporaries) {
            EXPECT_EQ(ReadBytes(folder / name), "the player's") << c.what << ": " << name;
        }
        for (const int fd : heldFiles) {
            ::close(fd);
        }
    }
}

// The events of the folder's entries whose names start with `prefix`, in order.
std::vector<std::uint32_t> EventsOf(int inotify, const std::string& prefix) {
    std::vector<std::uint32_t> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(inotify, buffer, sizeof buffer);
        // The descriptor does not block, so an emptied queue ends the loop with an error instead
        // of waiting for more events.
        if (got <= 0) {
            return events;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events about the watched folder itself carry no name. Where there is one it is
            // padded with nulls, and the view ends at the first of them.
            if (event->len > 0 &&
                std::string_view(event->name).substr(0, prefix.size()) == prefix) {
                // Other bits are dropped so that the entries can be compared with a single event
                // constant.
                events.push_back(event->mask & (IN_CREATE | IN_ATTRIB | IN_MODIFY));
            }
            // Records differ in length: the header is followed by `len` bytes of name, and the
            // next record starts right after them.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

TEST(BestScoreFile, TemporaryHasTheKeptModeBeforeAnyContent) {
    struct Case {
        const char* what;
        bool existing;
        mode_t mask;
        fs::perms mode; // of the file before, or made under `mask`
    };
    // The masks are chosen so that the umask alone gives the wrong mode for the kept files: 0666
    // under 077 is 0600, not 0604. For the new file, 0666 under 027 is 0640.
    const Case cases[] = {
        {"file kept at 0640", true, 022, fs::perms(0640)},
        {"file kept at 0604", true, 077, fs::perms(0604)},
        {"new file under umask 027", false, 027, fs::perms(0640)},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        if (c.existing) {
            WriteBytes(file, Stored);
            fs::permissions(file, c.mode);
        }
        // The watch starts after the old file has been prepared, so the queue holds what the save
        // does.
        const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(
            ::inotify_add_watch(inotify, folder.Path().c_str(), IN_CREATE | IN_ATTRIB | IN_MODIFY),
            0);
        const mode_t oldMask = ::umask(c.mask);
        SaveBest(file, 77);
        ::umask(oldMask);
        const std::vector<std::uint32_t> events = EventsOf(inotify, ".Score.ini.tmp-");
        ::close(inotify);

        // The first write of content. When there is none this is the end of the list, which the
        // check for content below reports.
        const auto written = std::find(events.begin(), events.end(), IN_MODIFY);
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events.front(), IN_CREATE) << c.what;
        EXPECT_NE(written, events.end()) << c.what << ": no content";
        // Searches only the events before the first write, so a mode set after the content does
        // not count.
        EXPECT_NE(std::find(events.begin(), written, IN_ATTRIB), written)
            << c.what << ": content written before the mode was set";
        EXPECT_EQ(fs::status(file).permissions(), c.mode) << c.what;
    }
}

// Sees each file opened in a folder as it is at the open (for a new file: as it was
// created), while the opener waits: the kernel's permission events, which need
// administrator rights.
class OpenWatch {
public:
    struct Opened {
        std::string name;
        mode_t mode;
        off_t size;
    };

    // On a failure at any step the listener is not started, and Watching() then tells the test to
    // skip. FAN_CLASS_CONTENT is needed to receive permission events, and FAN_EVENT_ON_CHILD
    // extends the mark from the folder to the files directly in it.
    explicit OpenWatch(const fs::path& folder) {
        fanotify_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (fanotify_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
            ::fanotify_mark(fanotify_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                            folder.c_str()) != 0) {
            return;
        }
        // Started last, when the descriptors it reads are ready. Once the mark is set, an open in
        // the folder waits until this thread answers.
        listener_ = std::thread([this] { Listen(); });
    }
    ~OpenWatch() {
        // Closing the write end wakes the listener's poll. The read end and the fanotify
        // descriptor are closed after the join, because the thread uses both until it returns.
        if (listener_.joinable()) {
            ::close(stop_[1]);
            listener_.join();
            ::close(stop_[0]);
        }
        if (fanotify_ >= 0) {
            ::close(fanotify_);
        }
    }
    bool Watching() const { return listener_.joinable(); }
    std::vector<Opened> Seen() {
        // Returns a copy made under the lock, since the listener may be adding to the list at the
        // same time.
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void Listen() {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd waits[] = {{fanotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // Nothing is written to the stop pipe: its closed write end shows up as a hang-up in
            // `revents`, so any event there means stop.
            if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0) {
                return;
            }
            ssize_t got = ::read(fanotify_, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
                // A report of lost events has no file, so there is nothing to record or answer.
                if (event->fd < 0) {
                    continue;
                }
                // Recorded before the answer, while the opener still waits: its mode and size are
                // those of the open, and once the opener goes on the entry is already in the list.
                Record(event->fd);
                const fanotify_response allow{event->fd, FAN_ALLOW};
                (void)!::write(fanotify_, &allow, sizeof allow);
                ::close(event->fd);
            }
        }
    }
    void Record(int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        std::error_code error;
        // The event carries a descriptor and no name, so the name is read from the link in /proc.
        // Neither this nor fstat opens a file in the watched folder, which would make the listener
        // wait for its own answer.
        const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({path.filename().string(), info.st_mode & 07777, info.st_size});
    }

    int fanotify_ = -1;
    int stop_[2] = {-1, -1};
    std::thread listener_;
    std::mutex mutex_;
    std::vector<Opened> seen_;
};

TEST(BestScoreFile, TemporaryIsCreatedOpenToTheOwnerOnly) {
    for (const bool existing : {true, false}) {
        TempFolder folder;
        const fs::path file = folder / "Score.ini";
        if (existing) {
            WriteBytes(file, Stored);
            fs::permissions(file, fs::perms(0644));
        }
        // Outside the block, because the watch has to end before ReadBytes opens the file below.
        std::vector<OpenWatch::Opened> seen;
        {
            OpenWatch watch(folder.Path());
            if (!watch.Watching()) {
                GTEST_SKIP() << "no permission events here (they need administrator rights)";
            }
            // With no umask bits the mode seen is the one the save asked for; a stricter umask
            // could hide a request for 0666.
            const mode_t oldMask = ::umask(0);
            SaveBest(file, 77);
            ::umask(oldMask);
            seen = watch.Seen();
        }
        // The first open under a temporary name is its creation, which the size of 0 below
        // confirms.
        const auto created = std::find_if(seen.begin(), seen.end(), [](const auto& opened) {
            return opened.name.rfind(".Score.ini.tmp-", 0) == 0;
        });
        ASSERT_NE(created, seen.end()) << existing;
        EXPECT_EQ(created->size, 0) << existing;
        EXPECT_EQ(created->mode & 077, 0u) << "created with mode " << std::oct << created->mode;
        EXPECT_EQ(ReadBytes(file), existing ? WithScore(77) : "[RankScore]\nScore=77\n");
    }
}

// How long a save takes here, from the writer's start to its end: the middle of a
// few, so that one slow save does not set it.
std::chrono::microseconds MeasuredSaveLength(const fs::path& file) {
    std::vector<std::chrono::microseconds> lengths;
    // Nine rounds, each from a freshly written file. nth_element then puts the middle length at
    // index 4, with four on either side. Fork and wait are included, as they are in the timed
    // kills that use the result.
    for (int round = 0; round < 9; ++round) {
        WriteBytes(file, WithScore(round));
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            SaveBest(file, 1000000 + round);
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        lengths.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start));
    }
    std::nth_element(lengths.begin(), lengths.begin() + 4, lengths.end());
    return lengths[4];
}

TEST(BestScoreFile, WriterKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    const auto length = MeasuredSaveLength(file);
    std::mt19937 moments(2026);
    // Spread over the whole save and past its end, however fast the disk is.
    std::uniform_int_distribution<std::int64_t> delayUs(0, length.count() * 3 / 2);
    int old = 0;
    int renewed = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string before = WithScore(round);
        WriteBytes(file, before);
        fs::permissions(file, fs::perms(0600));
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
        // A killed writer may leave its temporary; the next save removes it, so at
        // most one is ever left beside the file, and none that others could read.
        ASSERT_LE(EntriesIn(folder.Path()), 2u) << "round " << round;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            EXPECT_EQ(entry.status().permissions() & fs::perms(077), fs::perms::none)
                << entry.path();
        }
    }
    // The moments spread over the whole write: some kills came before the rename,
    // some after.
    EXPECT_GT(old, 0);
    EXPECT_GT(renewed, 0);
    EXPECT_EQ(SaveBest(file, 2000000), 2000000);
    EXPECT_EQ(LoadBest(file), 2000000);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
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
                // A game saves at a hit, never twice on end: a writer that takes the
                // lock again at once could keep the other from it past its wait.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            ::_exit(0);
        }
        return child;
    };
    const pid_t first = writer(10000);
    const pid_t second = writer(20000);
    int reads = 0;
    bool whole = true;
    // The highest value read so far, and the first fall below it.
    std::int32_t highest = 0;
    std::string lowered;
    for (;;) {
        const std::string text = ReadBytes(file);
        const std::int32_t value = LoadBest(file);
        whole = whole && (text == WithScore(ParseProfileInt(text.substr(text.rfind('=') + 1))));
        whole = whole && value >= 0;
        if (value < highest && lowered.empty()) {
            lowered = std::to_string(value) + " read after " + std::to_string(highest);
        }
        highest = std::max(highest, value);
        ++reads;
        int status = 0;
        if (::waitpid(first, &status, WNOHANG) == first) {
            ::waitpid(second, &status, 0);
            break;
        }
    }
    EXPECT_TRUE(whole);
    EXPECT_GT(reads, 1);
    // Neither writer ever puts back a lower value than the other saved: the file's best
    // only rises, and ends at the second writer's last.
    EXPECT_EQ(lowered, "");
    EXPECT_EQ(LoadBest(file), 20000 + Writes);
    EXPECT_EQ(ReadBytes(file), WithScore(20000 + Writes));
}

// Another program that takes the lock of the file's saves and never lets go (here a
// copy of the game stopped in the middle of its save) costs each save a short wait,
// never the game: the saves go on as they would without the lock.
TEST(BestScoreFile, ALockNeverLetGoCostsEachSaveOnlyAShortWait) {
    TempFolder folder;
    const fs::path file = folder / "Score.ini";
    WriteBytes(file, WithScore(5));
    int inside[2];
    ASSERT_EQ(::pipe(inside), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        WhileFileLocked(file, [&] {
            (void)!::write(inside[1], "!", 1);
            for (;;) {
                ::pause();
            }
        });
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(inside[0], &held, 1), 1);
    const int status = InChild(
        [&] {
            // A watchdog, far beyond the waits: saves that never end fail the test.
            ::alarm(60);
            const bool kept =
                SaveBest(file, 7) == 7 && SaveBest(file, 3) == 7 && SaveBest(file, 9) == 9;
            ::_exit(kept ? 0 : 1);
        },
        false);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(inside[0]);
    ::close(inside[1]);
    EXPECT_EQ(status, 0) << "100 + a signal: the saves were stopped by the watchdog";
    EXPECT_EQ(ReadBytes(file), WithScore(9));
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

} // namespace
} // namespace quarvel
