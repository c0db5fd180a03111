// Reads the windows of a running game the way any other program on the same desktop
// can, and prints what it finds as "name=value" lines in UTF-8:
//   win32_probe window [ID]  the main window (of the game with process id ID): style,
//                            client size, status bar (its first part's text), overlay
//   win32_probe notice       the notice: caption, owner, text, visible buttons, icon
//   win32_probe games        the process id of each game's main window
// Exits 1 when the window is not there.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

#include "tests/support/narrow_text.h"

namespace {

using quarvel::testing::Narrow;

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(window, text, 1024);
    return text;
}

// The text the window gives when asked, as a status bar gives its first part's: unlike
// GetWindowText, which for another program's window reads only the caption it was made
// with.
std::wstring AskedTextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 2000, &copied);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

void Print(const char* name, const std::string& value) {
    std::printf("%s=%s\n", name, value.c_str());
}

void Print(const char* name, long value) {
    std::printf("%s=%ld\n", name, value);
}

// A child's rectangle in its parent's client coordinates.
RECT PlaceOf(HWND child, HWND parent) {
    RECT area{};
    ::GetWindowRect(child, &area);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

void PrintRect(const std::string& name, const RECT& area) {
    Print((name + ".x").c_str(), area.left);
    Print((name + ".y").c_str(), area.top);
    Print((name + ".width").c_str(), area.right - area.left);
    Print((name + ".height").c_str(), area.bottom - area.top);
}

// The games' main windows, with their process ids.
std::vector<std::pair<HWND, DWORD>> Games() {
    std::vector<std::pair<HWND, DWORD>> games;
    for (HWND window = nullptr;
         (window = ::FindWindowExW(nullptr, window, L"Quarvel", L"Quarvel")) != nullptr;) {
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        games.emplace_back(window, process);
    }
    return games;
}

int Window(const std::wstring& process) {
    HWND window = nullptr;
    for (const auto& [game, id] : Games()) {
        if (process.empty() || process == std::to_wstring(id)) {
            window = game;
            break;
        }
    }
    if (window == nullptr) {
        return 1;
    }
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    Print("style.caption", (style & WS_CAPTION) == WS_CAPTION);
    Print("style.sysmenu", (style & WS_SYSMENU) != 0);
    Print("style.minimizebox", (style & WS_MINIMIZEBOX) != 0);
    Print("style.maximizebox", (style & WS_MAXIMIZEBOX) != 0);
    Print("style.thickframe", (style & WS_THICKFRAME) != 0);
    RECT outer{};
    ::GetWindowRect(window, &outer);
    PrintRect("outer", outer);
    RECT client{};
    ::GetClientRect(window, &client);
    PrintRect("client", client);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    Print("client.screen.x", origin.x - outer.left);
    Print("client.screen.y", origin.y - outer.top);
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::string name = Narrow(ClassOf(child));
        PrintRect(name, PlaceOf(child, window));
        Print((name + ".visible").c_str(), ::IsWindowVisible(child) != 0);
        Print((name + ".text").c_str(), Narrow(AskedTextOf(child)));
    }
    return 0;
}

int Notice() {
    HWND notice = nullptr;
    while ((notice = ::FindWindowExW(nullptr, notice, L"#32770", nullptr)) != nullptr) {
        if (::IsWindowVisible(notice)) {
            break;
        }
    }
    if (notice == nullptr) {
        return 1;
    }
    Print("caption", Narrow(TextOf(notice)));
    const HWND owner = ::GetWindow(notice, GW_OWNER);
    Print("owner.class", Narrow(owner != nullptr ? ClassOf(owner) : L""));
    Print("owner.enabled", owner != nullptr && ::IsWindowEnabled(owner));
    for (HWND child = ::GetWindow(notice, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child)) {
            continue;
        }
        const std::wstring kind = ClassOf(child);
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            Print("button", Narrow(TextOf(child)));
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
            // An icon control that shows no icon is no icon.
            if (::SendMessageW(child, STM_GETICON, 0, 0) != 0) {
                Print("icon", 1);
            }
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
            Print("text", Narrow(TextOf(child)));
        }
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"window") {
        return Window(argc > 2 ? argv[2] : L"");
    }
    if (what == L"notice") {
        return Notice();
    }
    if (what == L"games") {
        for (const auto& game : Games()) {
            Print("process.id", static_cast<long>(game.second));
        }
        return 0;
    }
    std::fprintf(stderr, "usage: win32_probe window [ID]|notice|games\n");
    return 2;
}
