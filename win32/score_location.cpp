/*
 * Finds where the best score is stored and reads it at set-up. The path in the user's data folder
 * comes from the shell or, failing that, from the environment, and is empty when neither gives a
 * full path. The score is read there first, and from the Windows folder only while the first file
 * is missing.
 */
#include "win32/score_location.h"

#include <cstdlib>
#include <shlobj.h>
#include <windows.h>

#include "record/best_score.h"
#include "record/file_store.h"

namespace quarvel {
namespace {

std::filesystem::path LocalAppData() {
    PWSTR folder = nullptr;
    std::filesystem::path path;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) {
        path = folder;
    }
    ::CoTaskMemFree(folder);
    if (path.empty()) {
        if (const wchar_t* variable = ::_wgetenv(L"LOCALAPPDATA"); variable != nullptr) {
            path = variable;
        }
    }
    // Only a full path: a relative one would depend on the current folder.
    return path.is_absolute() ? path : std::filesystem::path();
}

} // namespace

std::filesystem::path ScoreFilePath() {
    const std::filesystem::path data = LocalAppData();
    return data.empty() ? data : data / L"Quarvel" / L"Score.ini";
}

std::filesystem::path WindowsFolderScoreFile() {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH);
    // 0 means failure, and a length of MAX_PATH or more means the path did not fit; `folder` holds
    // no usable path in either case.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::filesystem::path(folder) / L"Score.ini";
}

std::int32_t LoadBestScore(const std::filesystem::path& scoreFile,
                           const std::filesystem::path& olderFile) {
    // Only a missing file leads to the older one: a file that is there but cannot be read still
    // goes to LoadBest, so an old score does not replace it.
    if (!scoreFile.empty() && ReadStoredFile(scoreFile).state != FileState::Missing) {
        return LoadBest(scoreFile);
    }
    return olderFile.empty() ? 0 : LoadBest(olderFile);
}

} // namespace quarvel
