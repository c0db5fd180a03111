// The "PauseChild" box over the upper half of the field, showing "PAUSE".
#pragma once

#include <windows.h>

namespace quarvel {

inline constexpr wchar_t PauseClassName[] = L"PauseChild";

// Hidden at first, at PauseOverlayRect of the field, which is `scale` times larger in
// the main window's client area.
HWND CreatePauseOverlay(HWND mainWindow, HINSTANCE instance, int scale);
void ShowPauseOverlay(HWND overlay);
void HidePauseOverlay(HWND overlay);

LRESULT CALLBACK PauseWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace quarvel
