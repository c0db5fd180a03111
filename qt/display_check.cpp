// The X display is tried with libxcb, the library the toolkit's X platform connects
// with; the Wayland display is a Unix socket that is connected to and closed again.
#include "qt/display_check.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quarvel {
namespace {

// The argument after `-name` or `--name`, as the toolkit reads its own options.
const char* OptionValue(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-') {
            continue;
        }
        if (arg[1] == '-') {
            ++arg;
        }
        if (std::strcmp(arg + 1, name) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> SplitPlatforms(const std::string& list) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(';', begin);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string entry = list.substr(begin, end - begin);
        entry = entry.substr(0, entry.find(':')); // "xcb:option=value" names xcb
        if (!entry.empty()) {
            names.push_back(entry);
        }
        begin = end + 1;
    }
    return names;
}

// Why the X display cannot be reached, or empty when it can.
std::string XProblem(int argc, char** argv) {
    const char* option = OptionValue(argc, argv, "display");
    const std::string name = option != nullptr ? option : Environment("DISPLAY");
    if (name.empty()) {
        return "DISPLAY is not set";
    }
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection); // also frees a connection that failed
    return failed ? "cannot connect to the X display \"" + name + "\"" : std::string();
}

// Why the Wayland display cannot be reached, or empty when it can.
std::string WaylandProblem() {
    if (!Environment("WAYLAND_SOCKET").empty()) {
        return {}; // a connection handed over by the compositor
    }
    std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return "XDG_RUNTIME_DIR is not set, so the Wayland display \"" + name +
                   "\" cannot be found";
        }
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return "the Wayland socket path " + path + " is too long";
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return "no socket for the Wayland display";
    }
    // Non-blocking: a compositor too busy to accept at once still counts as there.
    const int result =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const bool listening = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(socket);
    return listening ? std::string() : "no Wayland display listens at " + path;
}

} // namespace

bool PlatformNamed(int argc, char** argv) {
    return OptionValue(argc, argv, "platform") != nullptr ||
           !Environment("QT_QPA_PLATFORM").empty();
}

std::vector<std::string> PlatformsToTry(int argc, char** argv) {
    if (const char* option = OptionValue(argc, argv, "platform")) {
        return SplitPlatforms(option);
    }
    if (const std::string named = Environment("QT_QPA_PLATFORM"); !named.empty()) {
        return SplitPlatforms(named);
    }
    if (!Environment("WAYLAND_DISPLAY").empty() || Environment("XDG_SESSION_TYPE") == "wayland") {
        return {"wayland", "xcb"};
    }
    return {"xcb"};
}

std::string DisplayProblem(int argc, char** argv) {
    if (!PlatformNamed(argc, argv) && Environment("DISPLAY").empty() &&
        Environment("WAYLAND_DISPLAY").empty() && Environment("XDG_SESSION_TYPE") != "wayland" &&
        OptionValue(argc, argv, "display") == nullptr) {
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    const std::vector<std::string> platforms = PlatformsToTry(argc, argv);
    if (platforms.empty()) {
        return "no platform is named in QT_QPA_PLATFORM";
    }
    std::string problems;
    for (const std::string& platform : platforms) {
        std::string problem;
        if (platform == "xcb") {
            problem = XProblem(argc, argv);
        } else if (platform.rfind("wayland", 0) == 0) {
            problem = WaylandProblem();
        }
        if (problem.empty()) {
            return {};
        }
        problems += (problems.empty() ? "" : ", and ") + problem;
    }
    return problems;
}

} // namespace quarvel
