/*
 * Creates the status window, divides it into parts and fills in their texts. CreateStatusBar comes
 * first and sets the font once; LayoutStatusBar is for a new client width and ends by calling
 * RefreshStatus, which is enough alone when only the game state has changed.
 */
#include "win32/status_bar.h"

#include <commctrl.h>

#include "field/layout.h"
#include "field/texts.h"
#include "win32/wide_text.h"

namespace quarvel {
namespace {

// The status window's own font at the field's scale instead of the system's: at a
// system scale between two whole ones the texts would not fit their thirds of the
// field otherwise. Kept until the process ends.
void ScaleFontToField(HWND statusBar, int scale) {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // At 96 DPI with scale 1, or 192 with scale 2, the system's font already matches the field.
    if (dpi == USER_DEFAULT_SCREEN_DPI * scale) {
        return;
    }
    // A null answer means the control uses the system font and has no handle to describe, so a
    // stock font serves as the pattern.
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(statusBar, WM_GETFONT, 0, 0));
    if (font == nullptr) {
        font = ::GetStockObject(DEFAULT_GUI_FONT);
    }
    LOGFONTW description{};
    if (::GetObjectW(font, sizeof description, &description) == 0) {
        return;
    }
    // At 144 DPI and scale 1 a height of -18 becomes -12. The sign is kept, as a negative height
    // measures the characters and not the line, and a width of 0 stays 0, which lets the system
    // choose it.
    description.lfHeight = ::MulDiv(description.lfHeight, USER_DEFAULT_SCREEN_DPI * scale, dpi);
    description.lfWidth = ::MulDiv(description.lfWidth, USER_DEFAULT_SCREEN_DPI * scale, dpi);
    // The control uses the font without owning it, so the handle must not be deleted while the bar
    // exists. If creation fails, the bar keeps its former font.
    if (const HFONT scaled = ::CreateFontIndirectW(&description); scaled != nullptr) {
        ::SendMessageW(statusBar, WM_SETFONT, reinterpret_cast<WPARAM>(scaled), TRUE);
    }
}

} // namespace

HWND CreateStatusBar(HWND mainWindow, int scale) {
    // Registers the status bar's window class, which has to exist before the window is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    const HWND statusBar = ::CreateStatusWindowW(WS_CHILD | WS_VISIBLE, L"", mainWindow, 0);
    if (statusBar != nullptr) {
        ScaleFontToField(statusBar, scale);
    }
    return statusBar;
}

void LayoutStatusBar(HWND statusBar, int clientWidth, const GameState& state) {
    // SB_SETPARTS takes the right edge of each part in client pixels, not its width, so the edges
    // must be worked out again whenever the width changes.
    const std::array<int, StatusPartCount> edges = StatusPartEdges(clientWidth);
    ::SendMessageW(statusBar, SB_SETPARTS, StatusPartCount, reinterpret_cast<LPARAM>(edges.data()));
    RefreshStatus(statusBar, state);
}

void RefreshStatus(HWND statusBar, const GameState& state) {
    const std::array<std::string, StatusPartCount> texts = StatusTexts(state);
    for (int part = 0; part < StatusPartCount; ++part) {
        // Lives for one pass only, which is enough because SendMessageW returns after the control
        // has handled the text.
        const std::wstring text = Widen(texts[static_cast<std::size_t>(part)]);
        ::SendMessageW(statusBar, SB_SETTEXTW, static_cast<WPARAM>(part),
                       reinterpret_cast<LPARAM>(text.c_str()));
    }
}

} // namespace quarvel
