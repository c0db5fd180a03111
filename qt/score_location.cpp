#include "qt/score_location.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quarvel {

std::filesystem::path ScoreFilePath() {
    std::filesystem::path data;
    // A relative XDG_DATA_HOME is not valid and is ignored, as the XDG rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : "/";
        }
        data = std::filesystem::path(home) / ".local" / "share";
    }
    return data / "Quarvel" / "Score.ini";
}

} // namespace quarvel
