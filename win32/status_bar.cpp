#include "win32/status_bar.h"

#include <commctrl.h>

#include "field/layout.h"
#include "field/texts.h"
#include "win32/wide_text.h"

namespace quarvel {

HWND CreateStatusBar(HWND mainWindow) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    return ::CreateStatusWindowW(WS_CHILD | WS_VISIBLE, L"", mainWindow, 0);
}

void LayoutStatusBar(HWND statusBar, int clientWidth, const GameState& state) {
    const std::array<int, StatusPartCount> edges = StatusPartEdges(clientWidth);
    ::SendMessageW(statusBar, SB_SETPARTS, StatusPartCount, reinterpret_cast<LPARAM>(edges.data()));
    RefreshStatus(statusBar, state);
}

void RefreshStatus(HWND statusBar, const GameState& state) {
    const std::array<std::string, StatusPartCount> texts = StatusTexts(state);
    for (int part = 0; part < StatusPartCount; ++part) {
        const std::wstring text = Widen(texts[static_cast<std::size_t>(part)]);
        ::SendMessageW(statusBar, SB_SETTEXTW, static_cast<WPARAM>(part),
                       reinterpret_cast<LPARAM>(text.c_str()));
    }
}

} // namespace quarvel
