// Scale factors from the environment become whole numbers before the toolkit sees them.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "qt/whole_scale.h"

#include "environment.h"

namespace quarvel {
namespace {

struct Case {
    std::string given;
    std::string whole;
};

TEST(WholeScale, RoundsHalvesUpAndNeverBelowOne) {
    // Halves go up, not to the even neighbour: 2.5 gives 3. Results below one, from 0.25, 0 or -2,
    // are raised to 1. Text that is not wholly a finite number comes back unchanged, so "1.5x" is
    // not read as 1.5.
    const std::vector<Case> cases = {
        {"1", "1"},     {"1.0", "1"},     {"1.25", "1"},  {"1.49", "1"},
        {"1.5", "2"},   {"1.75", "2"},    {"2", "2"},     {"2.5", "3"},
        {"0.5", "1"},   {"0.25", "1"},    {"0", "1"},     {"-2", "1"},
        {"abc", "abc"}, {"1.5x", "1.5x"}, {"inf", "inf"}, {"nan", "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholeScaleFactor(c.given), c.whole) << c.given;
    }
}

TEST(WholeScale, RoundsEveryScreenOfTheList) {
    // Entries are rounded one by one, while the screen names, the separators and even a trailing
    // semicolon stay: "1.5;" becomes "2;".
    const std::vector<Case> cases = {
        {"1.5", "2"},
        {"1.5;1.25;3", "2;1;3"},
        {"HDMI-1=1.5;DP-1=2", "HDMI-1=2;DP-1=2"},
        {"eDP-1=1.25", "eDP-1=1"},
        {"1.5;", "2;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholeScreenScaleFactors(c.given), c.whole) << c.given;
    }
}

TEST(WholeScale, RewritesTheToolkitsVariablesAndAsksForRounding) {
    testing::ScopedEnvironment environment;
    environment.Set("QT_SCALE_FACTOR", "1.5");
    environment.Set("QT_SCREEN_SCALE_FACTORS", "DP-1=2.5");
    // Starts as the opposite of what is expected, so that "Round" below can only come from the
    // call.
    environment.Set("QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough");
    KeepScaleWhole();
    EXPECT_EQ(testing::ScopedEnvironment::Get("QT_SCALE_FACTOR"), "2");
    EXPECT_EQ(testing::ScopedEnvironment::Get("QT_SCREEN_SCALE_FACTORS"), "DP-1=3");
    EXPECT_EQ(testing::ScopedEnvironment::Get("QT_SCALE_FACTOR_ROUNDING_POLICY"), "Round");

    environment.Set("QT_SCALE_FACTOR", std::nullopt);
    environment.Set("QT_SCREEN_SCALE_FACTORS", std::nullopt);
    environment.Set("QT_SCALE_FACTOR_ROUNDING_POLICY", std::nullopt);
    // Qt takes this policy before the application object exists, and the test makes none.
    // PassThrough is set first so that the later Round is the work of KeepScaleWhole.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    KeepScaleWhole();
    // With the variables unset, the policy has to be read from Qt; the environment would not show
    // it.
    EXPECT_EQ(QGuiApplication::highDpiScaleFactorRoundingPolicy(),
              Qt::HighDpiScaleFactorRoundingPolicy::Round)
        << "asked of the toolkit itself";
    EXPECT_EQ(testing::ScopedEnvironment::Get("QT_SCALE_FACTOR"), std::nullopt)
        << "nothing is set that was not";
    EXPECT_EQ(testing::ScopedEnvironment::Get("QT_SCREEN_SCALE_FACTORS"), std::nullopt);
    EXPECT_EQ(testing::ScopedEnvironment::Get("QT_SCALE_FACTOR_ROUNDING_POLICY"), std::nullopt);
}

} // namespace
} // namespace quarvel
