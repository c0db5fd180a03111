// Which platforms the toolkit would try, and the display check for the cases that
// need no display server (the real servers are tried in tests/e2e/no_display_e2e.py).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "qt/display_check.h"

#include "environment.h"

namespace quarvel {
namespace {

// Runs PlatformsToTry and DisplayProblem with a controlled environment and a made-up command line,
// and compares the lists and messages they return. The fixture first unsets five variables, so the
// session the tests are started from can't leak into a result. A test then sets what it needs
// through the same ScopedEnvironment, which puts the old values back when the fixture is
// destroyed. Argument strings become an argv through Arguments, and the functions get its length
// without the closing null.
struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> arguments;
    std::vector<std::string> platforms;
};

class DisplayCheck : public ::testing::Test {
protected:
    DisplayCheck() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "XDG_SESSION_TYPE"}) {
            // The first Set for a name is the one that remembers its value, so the value from
            // before the test is caught here and later calls in a test don't replace it.
            environment.Set(name, std::nullopt);
        }
    }

    // argv as the program gets it, the program's name first.
    std::vector<char*> Arguments(std::vector<std::string>& arguments) {
        // The insert comes before any pointer is taken, as it moves the strings. The pointers lead
        // into the caller's vector, which must stay alive and unchanged while argv is used.
        arguments.insert(arguments.begin(), "quarvel");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        // argv[argc] is null as in a real main, hence the size() - 1 in the callers: {"-platform",
        // "offscreen"} gives four entries and an argc of 3.
        argv.push_back(nullptr);
        return argv;
    }

    testing::ScopedEnvironment environment;
};

TEST_F(DisplayCheck, PlatformsAreTriedAsTheToolkitPicksThem) {
    const std::vector<Case> cases = {
        {"nothing set", {}, {}, {"xcb"}},
        {"an X display", {{"DISPLAY", ":0"}}, {}, {"xcb"}},
        {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, {"wayland", "xcb"}},
        {"a Wayland session", {{"XDG_SESSION_TYPE", "wayland"}}, {}, {"wayland", "xcb"}},
        {"an X session", {{"XDG_SESSION_TYPE", "x11"}}, {}, {"xcb"}},
        {"a named platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, {"offscreen"}},
        {"a list with options",
         {{"QT_QPA_PLATFORM", "wayland;xcb:nograb"}, {"WAYLAND_DISPLAY", "w"}},
         {},
         {"wayland", "xcb"}},
        {"the option before the variable",
         {{"QT_QPA_PLATFORM", "xcb"}},
         {"-platform", "offscreen"},
         {"offscreen"}},
        {"the option with two dashes", {}, {"--platform", "minimal"}, {"minimal"}},
        {"an option without its value", {}, {"-platform"}, {"xcb"}},
    };
    for (const Case& c : cases) {
        for (const auto& [name, value] : c.environment) {
            environment.Set(name, value);
        }
        // A copy, since the row is const and Arguments inserts the program's name into what it is
        // given.
        std::vector<std::string> arguments = c.arguments;
        std::vector<char*> argv = Arguments(arguments);
        EXPECT_EQ(PlatformsToTry(int(argv.size()) - 1, argv.data()), c.platforms) << c.what;
        // The rows share one fixture, so a variable left set here would still be there for the
        // next row.
        for (const auto& [name, value] : c.environment) {
            environment.Set(name, std::nullopt);
        }
    }
}

TEST_F(DisplayCheck, PlatformsWithoutADisplayServerPass) {
    for (const char* platform : {"offscreen", "minimal"}) {
        environment.Set("QT_QPA_PLATFORM", platform);
        std::vector<std::string> arguments;
        std::vector<char*> argv = Arguments(arguments);
        EXPECT_EQ(DisplayProblem(int(argv.size()) - 1, argv.data()), "") << platform;
    }
}

TEST_F(DisplayCheck, NoDisplayAtAllIsSaidInOneLine) {
    std::vector<std::string> arguments;
    std::vector<char*> argv = Arguments(arguments);
    EXPECT_EQ(DisplayProblem(int(argv.size()) - 1, argv.data()),
              "neither DISPLAY nor WAYLAND_DISPLAY is set");
}

} // namespace
} // namespace quarvel
