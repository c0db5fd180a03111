// Where the best score is kept on the Linux desktop: the user's data folder.
#pragma once

#include <filesystem>

namespace quarvel {

// $XDG_DATA_HOME/Quarvel/Score.ini, or ~/.local/share/Quarvel/Score.ini; a relative
// XDG_DATA_HOME is ignored, and without HOME the user's home from the password file.
std::filesystem::path ScoreFilePath();

} // namespace quarvel
