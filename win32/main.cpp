// The entry of the Windows program: the two classes, the main window, the message
// loop. Everything else happens in the window's handlers.
#include <windows.h>

#include "win32/main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/,
                   int showCommand) {
    quarvel::RegisterWindowClasses(instance);
    const HWND window = quarvel::CreateMainWindow(instance);
    if (window == nullptr) {
        return 1; // no window whose end would end the loop
    }
    quarvel::FitFieldIntoClient(window);
    ::ShowWindow(window, showCommand);

    MSG message{};
    BOOL fetched;
    while ((fetched = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return fetched == 0 ? static_cast<int>(message.wParam) : 1;
}
