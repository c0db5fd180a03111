// The Windows shell's parts that need no window: the texts in UTF-16, the pictures
// from the program's own resources, where the tune and the best score are found.
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "field/sprites.h"
#include "field/texts.h"
#include "record/best_score.h"
#include "win32/music.h"
#include "win32/score_location.h"
#include "win32/sprite_resources.h"
#include "win32/wide_text.h"

#include "support/temp_folder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteBytes;

TEST(WideText, TheSharedTextsBecomeTheSameCharactersInUtf16) {
    // The escapes are UTF-16 code units, so the expected text does not depend on the encoding the
    // compiler assumes for this source.
    EXPECT_EQ(Widen(NoticeCaption), L"\xC54C\xB9BC");
    EXPECT_EQ(Widen(NoticeText),
              L"\xC8FD\xC5C8\xC2B5\xB2C8\xB2E4. Space bar\xB97C "
              L"\xB204\xB974\xC2DC\xBA74 \xC7AC\xC2DC\xC791 \xD569\xB2C8\xB2E4.");
    EXPECT_EQ(Widen(StatusTexts(GameState{})[0]), L"\xCD5C\xACE0\xC810\xC218: 0 ");
    EXPECT_EQ(Widen(PauseText), L"PAUSE");
    EXPECT_EQ(Widen(""), L"");
}

TEST(WideText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // The byte FF never occurs in UTF-8, and it must become one U+FFFD without swallowing its
    // neighbours. The literals are split because a hex escape takes every hex digit after it, and
    // "b" is one.
    EXPECT_EQ(Widen("a\xFF"
                    "b"),
              L"a\xFFFD"
              L"b");
}

// The test program carries the same resources as quarvel.exe.
TEST(SpriteResources, EveryPictureEqualsTheOneCompiledIntoTheField) {
    SpriteSet fromResources;
    // A null name gives the handle of the running program itself, so its own resources are read.
    LoadSprites(::GetModuleHandleW(nullptr), fromResources);
    SpriteSet compiledIn;
    LoadSprites(compiledIn);
    for (int slot = 0; slot < SpriteCount; ++slot) {
        SCOPED_TRACE(FirstSpriteId + slot);
        const Image& picture = fromResources[static_cast<std::size_t>(slot)];
        // Checked before the comparison and fatal, so that a picture missing from both sets cannot
        // pass as equal.
        ASSERT_FALSE(picture.IsNull());
        EXPECT_EQ(picture, compiledIn[static_cast<std::size_t>(slot)]);
    }
}

TEST(SpriteResources, PicturesAreInTheKoreanLanguageOnly) {
    const HMODULE self = ::GetModuleHandleW(nullptr);
    // The pictures' resource ids run without a gap from FirstSpriteId, one for each slot of a
    // SpriteSet.
    for (int id = FirstSpriteId; id < FirstSpriteId + SpriteCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_NE(::FindResourceExW(self, RT_BITMAP, MAKEINTRESOURCEW(id),
                                    MAKELANGID(LANG_KOREAN, SUBLANG_DEFAULT)),
                  nullptr);
        // The lookup names its language, so a null here shows that the Korean picture is not
        // handed out in place of an English one.
        EXPECT_EQ(::FindResourceExW(self, RT_BITMAP, MAKEINTRESOURCEW(id),
                                    MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
                  nullptr);
    }
}

TEST(SpriteResources, AMissingPictureIsANullImage) {
    SpriteSet sprites;
    // kernel32.dll is loaded in every Windows program, so the handle is valid, but the module does
    // not carry these pictures. Loading must leave null images rather than fail.
    LoadSprites(::GetModuleHandleW(L"kernel32.dll"), sprites);
    for (const Image& picture : sprites) {
        EXPECT_TRUE(picture.IsNull());
    }
}

TEST(MusicFile, TheCurrentFolderComesBeforeTheProgramsFolder) {
    TempFolder current;
    TempFolder program;
    TempFolder empty;
    // Makes a folder that itself bears the tune's name. The path exists but is no file, so the
    // search must pass over it and go on to the program's folder.
    fs::create_directories(current / L"only a folder" / L"BGM.mid");
    WriteBytes(current / L"BGM.mid", "MThd");
    WriteBytes(program / L"BGM.mid", "MThd");
    EXPECT_EQ(FindMusicFile(current.Path(), program.Path()), current / L"BGM.mid");
    EXPECT_EQ(FindMusicFile(empty.Path(), program.Path()), program / L"BGM.mid");
    EXPECT_EQ(FindMusicFile(current / L"only a folder", program.Path()), program / L"BGM.mid");
    EXPECT_EQ(FindMusicFile(empty.Path(), empty.Path()), fs::path());
    // Empty folder paths must find nothing, rather than turn into a bare "BGM.mid" looked up in
    // whatever folder the test runs from.
    EXPECT_EQ(FindMusicFile(fs::path(), fs::path()), fs::path());
}

TEST(ScoreFiles, TheBestScoreIsKeptInTheUsersLocalApplicationData) {
    const fs::path file = ScoreFilePath();
    EXPECT_EQ(file.filename(), L"Score.ini");
    EXPECT_EQ(file.parent_path().filename(), L"Quarvel");
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    // Must stop the test when the variable is not set, as a path cannot be built from a null
    // pointer.
    ASSERT_NE(local, nullptr);
    // Compares the folders on disk and not their spelling, so a short name or other letter case
    // for the same folder still matches.
    EXPECT_TRUE(fs::equivalent(file.parent_path().parent_path(), fs::path(local)));
}

TEST(ScoreFiles, TheWindowsFoldersFileIsScoreIniThere) {
    wchar_t folder[MAX_PATH];
    // Zero means the call failed and `folder` holds nothing usable, so the test must not go on to
    // read it.
    ASSERT_NE(::GetWindowsDirectoryW(folder, MAX_PATH), 0u);
    EXPECT_EQ(WindowsFolderScoreFile(), fs::path(folder) / L"Score.ini");
}

struct CarryOverCase {
    const char* what;
    // A null leaves the file out, while any text creates it. That difference is what the cases
    // turn on, since a file without the key still exists.
    const char* scoreFile; // nullptr: no such file
    const char* olderFile;
    std::int32_t best;
};

// Existence decides, not the higher number: with 3 in the user's own file and 1234 in the older
// one the best is 3, and an own file without the key gives 0, not 1234.
const CarryOverCase CarryOverCases[] = {
    {"neither file", nullptr, nullptr, 0},
    {"only the older file", nullptr, "[RankScore]\r\nScore=1234\r\n", 1234},
    {"older file without the key", nullptr, "[Other]\r\nScore=5\r\n", 0},
    {"both: the user's own wins", "[RankScore]\r\nScore=3\r\n", "[RankScore]\r\nScore=1234\r\n", 3},
    {"user's own file without the key", "", "[RankScore]\r\nScore=1234\r\n", 0},
    {"only the user's own", "[RankScore]\r\nScore=8\r\n", nullptr, 8},
};

TEST(ScoreFiles, TheOlderFileCountsOnlyWhileTheUsersOwnDoesNotExist) {
    for (const CarryOverCase& shape : CarryOverCases) {
        SCOPED_TRACE(shape.what);
        // A fresh folder for each case, so that a file from the case before cannot count as
        // existing in this one.
        TempFolder folder;
        const fs::path own = folder / L"Score.ini";
        const fs::path older = folder / L"Windows.ini";
        if (shape.scoreFile != nullptr) {
            WriteBytes(own, shape.scoreFile);
        }
        if (shape.olderFile != nullptr) {
            WriteBytes(older, shape.olderFile);
        }
        EXPECT_EQ(LoadBestScore(own, older), shape.best);
    }
}

TEST(ScoreFiles, AnUnreadableOwnFileDoesNotFallBackToTheOlderOne) {
    TempFolder folder;
    const fs::path own = folder / L"Score.ini";
    // A folder in the file's place cannot be read as a file, yet something is there. The result is
    // 0 and not the older file's 1234.
    fs::create_directories(own);
    WriteBytes(folder / L"Windows.ini", "[RankScore]\r\nScore=1234\r\n");
    EXPECT_EQ(LoadBestScore(own, folder / L"Windows.ini"), 0);
}

TEST(ScoreFiles, WithoutALocationOnlyTheOlderFileIsRead) {
    TempFolder folder;
    WriteBytes(folder / L"Windows.ini", "[RankScore]\r\nScore=12\r\n");
    // An empty path stands for having no location of the user's own, which counts as a missing
    // file, so the older file's 12 is used. With both paths empty the best is 0.
    EXPECT_EQ(LoadBestScore(fs::path(), folder / L"Windows.ini"), 12);
    EXPECT_EQ(LoadBestScore(fs::path(), fs::path()), 0);
}

} // namespace
} // namespace quarvel
