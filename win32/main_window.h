// The main window: its class, its creation, and MainWndProc, which forwards keys,
// ticks, size and paint events and provides what the rules ask of the platform.
#pragma once

#include <windows.h>

namespace quarvel {

inline constexpr wchar_t MainClassName[] = L"Quarvel";

// The outer size of the main window, frame and caption included.
inline constexpr int MainWindowWidth = 250;
inline constexpr int MainWindowHeight = 400;

// Registers "Quarvel", then "PauseChild" from the same record.
void RegisterWindowClasses(HINSTANCE instance);

// Creates the main window, hidden; its creation event sets the game up. Null when
// the system could not make it.
HWND CreateMainWindow(HINSTANCE instance);

// Grows the window where the system's frame and caption leave a client area too small
// for the field, at its scale, above the status bar; never shrinks it.
void FitFieldIntoClient(HWND mainWindow);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace quarvel
