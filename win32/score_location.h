// Where the best score is kept: the user's own local application data, since a
// program run with the user's rights cannot write the Windows folder.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quarvel {

// %LOCALAPPDATA%\Quarvel\Score.ini; empty when that folder is unknown.
std::filesystem::path ScoreFilePath();

// Score.ini in the Windows folder, where earlier versions of the game kept it.
std::filesystem::path WindowsFolderScoreFile();

// The best score in `scoreFile`; while that file does not exist yet, the one in
// `olderFile`, so that a best score kept there carries over.
std::int32_t LoadBestScore(const std::filesystem::path& scoreFile,
                           const std::filesystem::path& olderFile);

} // namespace quarvel
