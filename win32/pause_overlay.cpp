/*
 * Makes the pause box as a child window and paints its text from its own window procedure. The
 * window class has to be registered before CreatePauseOverlay runs. Showing the box makes the
 * system send WM_PAINT, which PauseWndProc passes to PaintPause, so no caller draws the text
 * itself.
 */
#include "win32/pause_overlay.h"

#include <string>

#include "field/layout.h"
#include "field/texts.h"
#include "win32/wide_text.h"

namespace quarvel {
namespace {

// "PAUSE" centred across the box and centred in height on its first line.
void PaintPause(HWND window) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
    const HDC context = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    ::SetTextAlign(context, TA_CENTER);
    // TextOutW takes the top of the line, so half the font's height is subtracted from the middle:
    // a client height of 100 and a text height of 16 give 42.
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context, &metrics);
    // Static, so the text is converted at the first paint only.
    static const std::wstring text = Widen(PauseText);
    ::TextOutW(context, client.right / 2, client.bottom / 2 - metrics.tmHeight / 2, text.c_str(),
               static_cast<int>(text.size()));
    ::EndPaint(window, &paint);
}

} // namespace

HWND CreatePauseOverlay(HWND mainWindow, HINSTANCE instance, int scale) {
    // Without WS_VISIBLE the box starts hidden. It is created with no size and gets its place from
    // the next call, where SWP_NOZORDER makes the null window argument ignored.
    const HWND overlay = ::CreateWindowExW(0, PauseClassName, nullptr, WS_CHILD | WS_BORDER, 0, 0,
                                           0, 0, mainWindow, nullptr, instance, nullptr);
    ::SetWindowPos(overlay, nullptr, PauseOverlayRect.x * scale, PauseOverlayRect.y * scale,
                   PauseOverlayRect.width * scale, PauseOverlayRect.height * scale, SWP_NOZORDER);
    return overlay;
}

void ShowPauseOverlay(HWND overlay) {
    ::ShowWindow(overlay, SW_SHOW);
}

void HidePauseOverlay(HWND overlay) {
    ::ShowWindow(overlay, SW_HIDE);
}

LRESULT CALLBACK PauseWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PaintPause(window);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace quarvel
