// The best-score file on a Windows disk: the exact bytes after a write, UTF-16 files
// and paths, files the game must leave alone or must not wait for, writers killed at
// any moment, and writers at once.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <windows.h>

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
using testing::Utf16File;
using testing::WriteBytes;

std::set<std::wstring> NamesIn(const fs::path& folder) {
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().wstring());
    }
    return names;
}

TEST(WindowsScoreFile, EachShapeReadsAndOnlyTheValueChanges) {
    for (const FileCase& shape : FileCases) {
        SCOPED_TRACE(shape.what);
        TempFolder folder;
        const fs::path file = folder / L"Score.ini";
        WriteBytes(file, shape.before);
        EXPECT_EQ(LoadBest(file), shape.read);
        const std::int32_t kept = SaveBest(file, 42);
        // A file that holds more (a huge number) keeps it, written as decimal; one that
        // is left as it was holds no best for the game.
        EXPECT_EQ(kept, shape.afterSaving42 ? std::max(shape.read, 42) : 42);
        EXPECT_EQ(ReadBytes(file), !shape.afterSaving42 ? shape.before
                                   : shape.read > 42    ? *TextWithBest(shape.before, kept)
                                                        : *shape.afterSaving42);
        EXPECT_EQ(LoadBest(file), shape.afterSaving42 ? kept : shape.read);
        EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Score.ini"});
    }
}

// Another copy of the game may have saved a higher best: a save keeps it and gives it
// back, from a file the game may read but not replace too; a file it cannot read holds
// none.
TEST(WindowsScoreFile, ASaveKeepsTheHigherBestItReads) {
    struct Case {
        const char* what;
        std::string before;
        DWORD attributes;
        bool held;
        std::int32_t saved;
        std::int32_t kept;
        std::string after;
    };
    const std::string higher = Utf16File(u"[RankScore]\r\nScore=16\r\n");
    const Case cases[] = {
        {"file higher, in UTF-16", higher, FILE_ATTRIBUTE_NORMAL, false, 12, 16, higher},
        {"file lower", "[RankScore]\r\nScore=12\r\n", FILE_ATTRIBUTE_NORMAL, false, 16, 16,
         "[RankScore]\r\nScore=16\r\n"},
        {"both negative", "[RankScore]\r\nScore=-5\r\n", FILE_ATTRIBUTE_NORMAL, false, -3, -3,
         "[RankScore]\r\nScore=-3\r\n"},
        {"read-only, higher", higher, FILE_ATTRIBUTE_READONLY, false, 12, 16, higher},
        {"held by another program", higher, FILE_ATTRIBUTE_NORMAL, true, -3, -3, higher},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const fs::path file = folder / L"Score.ini";
        WriteBytes(file, c.before);
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), c.attributes));
        const HANDLE held =
            c.held ? ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                   : INVALID_HANDLE_VALUE;
        EXPECT_EQ(SaveBest(file, c.saved), c.kept);
        if (held != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held);
        }
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadBytes(file), c.after);
    }
}

TEST(WindowsScoreFile, MissingFileReadsZeroAndIsMadeWithItsFolders) {
    TempFolder folder;
    const fs::path file = folder / L"Local" / L"Quarvel" / L"Score.ini";
    EXPECT_EQ(LoadBest(file), 0);
    SaveBest(file, 17);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\nScore=17\n");
    EXPECT_EQ(LoadBest(file), 17);
}

TEST(WindowsScoreFile, PathsOutsideTheCodePageWork) {
    TempFolder folder;
    const fs::path file = folder / L"\xCD5C\xACE0\xC810\xC218 \x2603" / L"Score.ini";
    SaveBest(file, 5);
    EXPECT_EQ(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(LoadBest(file), 5);
}

TEST(WindowsScoreFile, ReadOnlyFileIsLeftAsItWas) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    WriteBytes(file, "[RankScore]\r\nScore=3\r\n");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(ReadStoredFile(file).writable);
    EXPECT_EQ(LoadBest(file), 3);
    SaveBest(file, 50);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\r\nScore=3\r\n");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Score.ini"});
}

TEST(WindowsScoreFile, ReplacedFileKeepsItsAttributes) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    WriteBytes(file, "[RankScore]\r\nScore=3\r\n");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    SaveBest(file, 4);
    EXPECT_EQ(LoadBest(file), 4);
    EXPECT_NE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(WindowsScoreFile, FileOverTheLimitIsLeftAlone) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    const std::string huge = "[RankScore]\r\nScore=7\r\n" + std::string(MaxScoreFileBytes, ';');
    WriteBytes(file, huge);
    EXPECT_EQ(ReadStoredFile(file).state, FileState::Unusable);
    EXPECT_EQ(LoadBest(file), 0);
    SaveBest(file, 99);
    EXPECT_EQ(ReadBytes(file), huge);
}

TEST(WindowsScoreFile, FileAtTheLimitIsStillRead) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    const std::string header = "[RankScore]\r\nScore=7\r\n";
    WriteBytes(file, header + std::string(MaxScoreFileBytes - header.size(), ';'));
    EXPECT_EQ(LoadBest(file), 7);
}

TEST(WindowsScoreFile, FolderWhereTheFileShouldBeIsLeftAlone) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    ASSERT_TRUE(::CreateDirectoryW(file.c_str(), nullptr));
    EXPECT_EQ(ReadStoredFile(file).state, FileState::Unusable);
    SaveBest(file, 8);
    EXPECT_NE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Score.ini"});
}

TEST(WindowsScoreFile, FolderThatCannotBeMadeChangesNothing) {
    TempFolder folder;
    WriteBytes(folder / L"Quarvel", "a file where the folder should be");
    SaveBest(folder / L"Quarvel" / L"Score.ini", 8);
    EXPECT_EQ(ReadBytes(folder / L"Quarvel"), "a file where the folder should be");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Quarvel"});
}

// Another program holding the file without sharing it: the game neither waits for it
// nor changes anything.
TEST(WindowsScoreFile, FileHeldByAnotherProgramIsNotWaitedFor) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    WriteBytes(file, "[RankScore]\r\nScore=3\r\n");
    const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadStoredFile(file).state, FileState::Unusable);
    EXPECT_EQ(LoadBest(file), 0);
    SaveBest(file, 60);
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\r\nScore=3\r\n");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Score.ini"});
}

// A program that lets others read and write the file but not replace it: the rename
// fails after the temporary is written, and the temporary goes again.
TEST(WindowsScoreFile, FileThatMayNotBeReplacedIsLeftWholeAndNoTemporaryStays) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    WriteBytes(file, "[RankScore]\r\nScore=3\r\n");
    const HANDLE held =
        ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(LoadBest(file), 3);
    const StoredFile stored = ReadStoredFile(file);
    EXPECT_FALSE(ReplaceStoredFile(file, stored, "[RankScore]\r\nScore=70\r\n"));
    ::CloseHandle(held);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\r\nScore=3\r\n");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Score.ini"});
}

// What writers killed before their rename leave: half-written temporaries, under
// this process's own names too, as a reused process id would give. They never cost a
// save and are removed; one that a writer at work holds open stays, as does anything
// that is not named as the game names them.
TEST(WindowsScoreFile, StaleTemporariesNeverCostASaveAndAreRemoved) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    WriteBytes(file, "[RankScore]\r\nScore=3\r\n");
    const std::wstring self = std::to_wstring(::GetCurrentProcessId());
    for (int counter = 0; counter < 40; ++counter) {
        WriteBytes(folder / (L".Score.ini.tmp-" + self + L"-" + std::to_wstring(counter)),
                   "[RankScore]\r\nSco");
    }
    WriteBytes(folder / L".Score.ini.tmp-4242-0", "[RankScore]\r\nSco");
    WriteBytes(folder / L".Score.ini.tmp-notes", "not the game's");
    const fs::path held = folder / L".Score.ini.tmp-4243-0";
    const HANDLE writer = ::CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);

    SaveBest(file, 61);
    ::CloseHandle(writer);
    EXPECT_EQ(ReadBytes(file), "[RankScore]\r\nScore=61\r\n");
    const std::set<std::wstring> expected = {L"Score.ini", L".Score.ini.tmp-notes",
                                             L".Score.ini.tmp-4243-0"};
    EXPECT_EQ(NamesIn(folder.Path()), expected);
}

// Another copy of the game may have saved, or the player may have put a file there,
// between the reading and the replacing.
TEST(WindowsScoreFile, WhatCameInItsPlaceSinceItWasReadIsLeftAlone) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    const StoredFile missing = ReadStoredFile(file);
    ASSERT_EQ(missing.state, FileState::Missing);
    WriteBytes(file, "[RankScore]\r\nScore=9\r\n");
    EXPECT_FALSE(ReplaceStoredFile(file, missing, "[RankScore]\r\nScore=1\r\n"));
    EXPECT_EQ(ReadBytes(file), "[RankScore]\r\nScore=9\r\n");

    const StoredFile regular = ReadStoredFile(file);
    ASSERT_TRUE(::DeleteFileW(file.c_str()));
    EXPECT_FALSE(ReplaceStoredFile(file, regular, "[RankScore]\r\nScore=1\r\n"));
    EXPECT_EQ(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{});
}

TEST(WindowsScoreFile, AnUnusableFileIsNeverReplaced) {
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    const std::string large(MaxScoreFileBytes + 1, ';');
    WriteBytes(file, large);
    const StoredFile stored = ReadStoredFile(file);
    ASSERT_EQ(stored.state, FileState::Unusable);
    EXPECT_FALSE(ReplaceStoredFile(file, stored, "[RankScore]\r\nScore=1\r\n"));
    EXPECT_TRUE(ReadBytes(file) == large);
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Score.ini"});
}

std::string WithScore(int value) {
    return "[Other]\r\nKeep=this line\r\n[RankScore]\r\nScore=" + std::to_string(value) + "\r\n";
}

// Set in the writers that the tests start: the file they save into, and what they do
// there (the kill test's, none: save over and over).
constexpr wchar_t WriterFileVariable[] = L"QUARVEL_TEST_SAVE_FOREVER";
constexpr wchar_t WriterTaskVariable[] = L"QUARVEL_TEST_SAVE_TASK";

// This test program again, running this test alone as a writer into `file`, which
// does `task` and ends, or saves until it is killed.
HANDLE StartWriter(const fs::path& file, const wchar_t* task = nullptr) {
    wchar_t program[MAX_PATH];
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=";
    for (const char* name : {test->test_suite_name(), ".", test->name()}) {
        command += fs::path(name).wstring();
    }
    ::SetEnvironmentVariableW(WriterFileVariable, file.c_str());
    ::SetEnvironmentVariableW(WriterTaskVariable, task);
    // Its output, GoogleTest's lines for the one test it never ends, goes nowhere.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nowhere = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherited,
                                         OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = nowhere;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(WriterFileVariable, nullptr);
    ::SetEnvironmentVariableW(WriterTaskVariable, nullptr);
    ::CloseHandle(nowhere);
    if (!started) {
        return nullptr;
    }
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// A writer killed at any moment of a save (writing its temporary, between that and the
// replace, in the replace) leaves the old file or the new one, whole; what temporary
// it leaves goes at the next save.
TEST(WindowsScoreFile, WriterKilledAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
    wchar_t writing[MAX_PATH];
    if (::GetEnvironmentVariableW(WriterFileVariable, writing, MAX_PATH) > 0) {
        for (int value = 0;; value = (value + 1) % 1000) {
            SaveBest(writing, 1000000 + value);
        }
    }
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    std::mt19937 moments(24);
    std::uniform_int_distribution<DWORD> delayMs(0, 40);
    int temporariesLeft = 0;
    for (int round = 0; round < 24; ++round) {
        WriteBytes(file, WithScore(round));
        const HANDLE writer = StartWriter(file);
        ASSERT_NE(writer, nullptr);
        // Once it has saved, it is in its loop of saves.
        for (int wait = 0; wait < 3000 && LoadBest(file) == round; ++wait) {
            ::Sleep(1);
        }
        ::Sleep(delayMs(moments));
        ::TerminateProcess(writer, 9);
        ::WaitForSingleObject(writer, INFINITE);
        ::CloseHandle(writer);

        const std::string after = ReadBytes(file);
        const std::int32_t value = LoadBest(file);
        ASSERT_GE(value, 1000000) << "round " << round << ": the writer never saved";
        ASSERT_EQ(after, WithScore(value)) << "round " << round;
        temporariesLeft += static_cast<int>(NamesIn(folder.Path()).size()) - 1;
        SaveBest(file, round);
        EXPECT_EQ(NamesIn(folder.Path()), std::set<std::wstring>{L"Score.ini"})
            << "round " << round;
    }
    // Kills came between a temporary's creation and its rename too.
    EXPECT_GT(temporariesLeft, 0);
}

// In a writer that a test started: its file and its task; nothing in the test itself.
std::optional<std::pair<fs::path, std::wstring>> WriterTask() {
    wchar_t file[MAX_PATH];
    wchar_t task[32];
    if (::GetEnvironmentVariableW(WriterFileVariable, file, MAX_PATH) == 0 ||
        ::GetEnvironmentVariableW(WriterTaskVariable, task, 32) == 0) {
        return std::nullopt;
    }
    return std::pair<fs::path, std::wstring>(file, task);
}

// The writers' tasks: hold the lock of the file's saves without ever letting go (a
// copy of the game stopped in the middle of a save, or another program), saying so
// with a file "held" beside it; or save values above a number, as a game at its hits.
constexpr int Writes = 300;
void DoWriterTask(const fs::path& file, const std::wstring& task) {
    if (task == L"hold") {
        WhileFileLocked(file, [&] {
            WriteBytes(file.parent_path() / L"held", "");
            ::Sleep(INFINITE);
        });
        return;
    }
    for (int i = 1; i <= Writes; ++i) {
        SaveBest(file, std::stoi(task) + i);
        ::Sleep(1);
    }
}

// Starts a writer that holds the lock and returns once it does.
HANDLE StartHolder(const fs::path& file) {
    const HANDLE holder = StartWriter(file, L"hold");
    for (int wait = 0; holder != nullptr && wait < 30000; ++wait) {
        if (fs::exists(file.parent_path() / L"held")) {
            return holder;
        }
        ::Sleep(1);
    }
    return holder;
}

// Two copies of the game saving at once: neither ever puts back a lower best than the
// other saved.
TEST(WindowsScoreFile, TwoWritersAtOnceNeverLowerTheBest) {
    if (const auto writer = WriterTask()) {
        return DoWriterTask(writer->first, writer->second);
    }
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    WriteBytes(file, WithScore(0));
    const HANDLE writers[] = {StartWriter(file, L"10000"), StartWriter(file, L"20000")};
    ASSERT_NE(writers[0], nullptr);
    ASSERT_NE(writers[1], nullptr);
    // Read as a save reads, under the lock: Wine replaces no file that another program
    // has open, so a read outside it would now and then fail a save.
    bool whole = true;
    std::int32_t highest = 0;
    std::string lowered;
    do {
        StoredFile stored;
        WhileFileLocked(file, [&] { stored = ReadStoredFile(file); });
        const std::int32_t value = BestInText(stored.text);
        whole = whole && stored.text == WithScore(value);
        if (value < highest && lowered.empty()) {
            lowered = std::to_string(value) + " read after " + std::to_string(highest);
        }
        highest = std::max(highest, value);
        ::Sleep(1);
    } while (::WaitForMultipleObjects(2, writers, TRUE, 0) == WAIT_TIMEOUT);
    for (const HANDLE writer : writers) {
        DWORD status = 1;
        ::GetExitCodeProcess(writer, &status);
        EXPECT_EQ(status, 0u);
        ::CloseHandle(writer);
    }
    EXPECT_TRUE(whole);
    EXPECT_EQ(lowered, "");
    EXPECT_EQ(LoadBest(file), 20000 + Writes);
    EXPECT_EQ(ReadBytes(file), WithScore(20000 + Writes));
}

// Another program that takes the lock of the file's saves and never lets go costs
// each save a short wait, never the game: the saves go on as they would without it.
TEST(WindowsScoreFile, ALockNeverLetGoCostsEachSaveOnlyAShortWait) {
    if (const auto writer = WriterTask()) {
        return DoWriterTask(writer->first, writer->second);
    }
    TempFolder folder;
    const fs::path file = folder / L"Score.ini";
    WriteBytes(file, WithScore(5));
    const HANDLE holder = StartHolder(file);
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(fs::exists(folder / L"held"));
    auto saves = std::async(std::launch::async, [&] {
        return SaveBest(file, 7) == 7 && SaveBest(file, 3) == 7 && SaveBest(file, 9) == 9;
    });
    // A watchdog, far beyond the waits: saves that never end fail the test.
    const bool ended = saves.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    ::TerminateProcess(holder, 9);
    ::WaitForSingleObject(holder, INFINITE);
    ::CloseHandle(holder);
    EXPECT_TRUE(ended) << "the saves were still waiting after a minute";
    EXPECT_TRUE(saves.get());
    EXPECT_EQ(ReadBytes(file), WithScore(9));
}

} // namespace
} // namespace quarvel
