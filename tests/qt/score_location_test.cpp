// Where Score.ini is kept: the XDG data folder, else the home folder's.
#include <gtest/gtest.h>

#include "qt/score_location.h"

#include "environment.h"

namespace quarvel {
namespace {

TEST(ScoreLocation, FollowsXdgDataHomeThenHome) {
    testing::ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", "/data/here");
    EXPECT_EQ(ScoreFilePath(), std::filesystem::path("/data/here/Quarvel/Score.ini"));
    environment.Set("XDG_DATA_HOME", "relative/is/ignored");
    environment.Set("HOME", "/home/player");
    EXPECT_EQ(ScoreFilePath(),
              std::filesystem::path("/home/player/.local/share/Quarvel/Score.ini"));
    environment.Set("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(ScoreFilePath(),
              std::filesystem::path("/home/player/.local/share/Quarvel/Score.ini"));
}

} // namespace
} // namespace quarvel
