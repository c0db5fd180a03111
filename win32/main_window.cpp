// The main window. Its creation event is the game's set-up, its steps taken in the
// order the game relies on; every other handler forwards to the rules and does no more.
#include "win32/main_window.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mmsystem.h>

#include "core/controller.h"
#include "core/game_host.h"
#include "core/game_state.h"
#include "core/random.h"
#include "core/set_up.h"
#include "field/frame.h"
#include "field/layout.h"
#include "field/sprites.h"
#include "field/texts.h"
#include "record/best_score.h"
#include "win32/music.h"
#include "win32/paint_frame.h"
#include "win32/pause_overlay.h"
#include "win32/score_location.h"
#include "win32/sprite_resources.h"
#include "win32/status_bar.h"
#include "win32/wide_text.h"

namespace quarvel {
namespace {

// Everything the window owns, for the life of the process; the rules reach the
// platform through it.
class MainWindow final : public GameHost {
public:
    void Create(HWND window, HINSTANCE instance);
    void Destroy();
    void Resize(int clientWidth);
    void Paint();
    void KeyDown(WPARAM key) { OnKeyDown(state_, *this, static_cast<int>(key)); }
    void KeyUp(WPARAM key) { OnKeyUp(state_, *this, static_cast<int>(key)); }
    void Tick(WPARAM id) { OnTick(state_, *this, static_cast<int>(id)); }
    void SystemColoursChanged();
    HWND StatusBar() const { return statusBar_; }
    int Scale() const { return dib_.scale; }
    const SpriteSet& Sprites() const { return sprites_; }

private:
    // With no callback given, ticks arrive as WM_TIMER and reach Tick with this same id. Starting
    // an id that is already running replaces its timer and begins the period afresh.
    void StartTimer(int id, int periodMs) override {
        ::SetTimer(mainWindow_, static_cast<UINT_PTR>(id), static_cast<UINT>(periodMs), nullptr);
    }
    void StopTimer(int id) override { ::KillTimer(mainWindow_, static_cast<UINT_PTR>(id)); }
    void ComposeFrame() override;
    // The `quarvel::` is needed: inside the class the bare name finds the member, which hides the
    // free function.
    void RefreshStatus() override { quarvel::RefreshStatus(statusBar_, state_); }
    void ShowPauseOverlay() override { quarvel::ShowPauseOverlay(pauseOverlay_); }
    void HidePauseOverlay() override { quarvel::HidePauseOverlay(pauseOverlay_); }
    std::int32_t SaveBest(std::int32_t value) override;
    void ShowDeathNotice() override;
    int Random() override { return random_.Next(); }

    HWND mainWindow_ = nullptr;
    HWND statusBar_ = nullptr;
    HWND pauseOverlay_ = nullptr;
    GameState state_;
    RandomSource random_;
    SpriteSet sprites_;
    // Once attached, `buffer_.image` is a view of the pixels that `dib_` holds, so what
    // ComposeFrame draws is what Paint copies.
    BackBuffer buffer_;
    DibSection dib_;
    Pixel windowColour_ = 0;
    std::filesystem::path scoreFile_;
};

MainWindow theMainWindow;

// Runs inside CreateWindowExW, before the caller has the handle, so the handle is kept first for
// the steps and timers that need it. The scale also comes before SetUpGame, because the overlay
// and the status bar are made at `dib_.scale`.
void MainWindow::Create(HWND window, HINSTANCE instance) {
    mainWindow_ = window;
    windowColour_ = WindowColour();
    dib_.scale = FieldScale();
    SetUpGame(state_, random_, *this,
              {
                  [this] { StartMusic(mainWindow_); },
                  [this] {
                      scoreFile_ = ScoreFilePath();
                      return LoadBestScore(scoreFile_, WindowsFolderScoreFile());
                  },
                  [this, instance] {
                      pauseOverlay_ = CreatePauseOverlay(mainWindow_, instance, dib_.scale);
                  },
                  [] { return static_cast<std::uint32_t>(std::time(nullptr)); },
                  [this, instance] { LoadSprites(instance, sprites_); },
                  [this] { statusBar_ = CreateStatusBar(mainWindow_, dib_.scale); },
              });
}

void MainWindow::Destroy() {
    ReleaseSprites(sprites_);
    ::PostQuitMessage(0);
}

void MainWindow::Resize(int clientWidth) {
    if (statusBar_ == nullptr) {
        return;
    }
    // The status window takes its place along the bottom from its own size event.
    ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
    LayoutStatusBar(statusBar_, clientWidth, state_);
}

// The field takes the new window colour at its next composition; the status window,
// a common control, is told as such controls must be.
void MainWindow::SystemColoursChanged() {
    windowColour_ = WindowColour();
    ::SendMessageW(statusBar_, WM_SYSCOLORCHANGE, 0, 0);
}

// BeginPaint marks the invalid area as painted; without it WM_PAINT would keep coming.
void MainWindow::Paint() {
    PAINTSTRUCT paint;
    const HDC context = ::BeginPaint(mainWindow_, &paint);
    PaintFrame(context, paint.rcPaint, dib_);
    ::EndPaint(mainWindow_, &paint);
}

void MainWindow::ComposeFrame() {
    RECT client;
    ::GetClientRect(mainWindow_, &client);
    const int s = dib_.scale;
    // Whole field pixels only: at scale 2 a client of 485 by 701 gives 242 by 350. A minimised
    // window gives an empty size, from which no section is made.
    const Size fieldSize = {int(client.right) / s, int(client.bottom) / s};
    // A failed attach leaves the image null, so the next composition tries again.
    if (buffer_.image.IsNull() && !fieldSize.Empty() &&
        !AttachDibSection(mainWindow_, fieldSize, dib_, buffer_)) {
        return;
    }
    const Rect changed = quarvel::ComposeFrame(buffer_, fieldSize, windowColour_, state_, sprites_);
    if (!changed.Empty()) {
        // Back to window pixels: at scale 2, x 5 with Right() 15 becomes 10 to 30. FALSE leaves
        // the background unerased, so the area does not flash before the copy.
        const RECT area = {changed.x * s, changed.y * s, changed.Right() * s, changed.Bottom() * s};
        ::InvalidateRect(mainWindow_, &area, FALSE);
    }
}

// `scoreFile_` is empty when set-up found no local data folder; nothing is written then, and the
// caller gets its own value back.
std::int32_t MainWindow::SaveBest(std::int32_t value) {
    return scoreFile_.empty() ? value : quarvel::SaveBest(scoreFile_, value);
}

// Returns only once the box is closed. Until then the box runs its own message loop, so WM_TIMER
// and WM_PAINT still reach MainWndProc, and Tick can run inside the call that opened the notice.
void MainWindow::ShowDeathNotice() {
    static const std::wstring text = Widen(NoticeText);
    static const std::wstring caption = Widen(NoticeCaption);
    ::MessageBoxW(mainWindow_, text.c_str(), caption.c_str(), MB_OK);
}

WNDCLASSW MainClass(HINSTANCE instance) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour is passed as a brush by its index plus one: COLOR_WINDOW is 5, so this is 6.
    // The plain index would name a different colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = MainClassName;
    return windowClass;
}

int Height(HWND window) {
    RECT area;
    return window != nullptr && ::GetWindowRect(window, &area) ? area.bottom - area.top : 0;
}

} // namespace

void RegisterWindowClasses(HINSTANCE instance) {
    WNDCLASSW windowClass = MainClass(instance);
    ::RegisterClassW(&windowClass);
    // Assigned, not added, so the redraw styles are dropped, while instance, icon, cursor and
    // background carry over.
    windowClass.style = CS_SAVEBITS;
    windowClass.lpfnWndProc = PauseWndProc;
    windowClass.lpszClassName = PauseClassName;
    ::RegisterClassW(&windowClass);
}

// WM_CREATE is handled before this returns, so the set-up has run by the time FitFieldIntoClient
// asks for the scale, the sprites and the status bar.
HWND CreateMainWindow(HINSTANCE instance) {
    static const std::wstring title = Widen(WindowTitle);
    // Children are left out of the main window's painting, so the field's copy never
    // flashes over the status bar or the overlay.
    return ::CreateWindowExW(0, MainClassName, title.c_str(),
                             WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                             CW_USEDEFAULT, CW_USEDEFAULT, MainWindowWidth, MainWindowHeight,
                             nullptr, nullptr, instance, nullptr);
}

void FitFieldIntoClient(HWND mainWindow) {
    RECT client;
    RECT outer;
    if (!::GetClientRect(mainWindow, &client) || !::GetWindowRect(mainWindow, &outer)) {
        return;
    }
    // The field's width, and its height down to the standing player's feet above the
    // status bar, at the field's scale.
    const int s = theMainWindow.Scale();
    const int feet = (PlayerY + theMainWindow.Sprites()[StandingSprite].Height()) * s;
    // The bar may cover field rows below the feet, so its height is added to the feet and not to
    // the field. Feet at 330, a bar of 23 and a field of 340 would want 353.
    const int wantedHeight = std::max(FieldHeight * s, feet + Height(theMainWindow.StatusBar()));
    const int growX = std::max(0, FieldWidth * s - int(client.right));
    // Frame and caption keep their size, so what is added outside is gained inside: a client 361
    // high with 380 wanted gives 19, and an outer height of 400 becomes 419.
    const int growY = std::max(0, wantedHeight - int(client.bottom));
    if (growX == 0 && growY == 0) {
        return;
    }
    ::SetWindowPos(mainWindow, nullptr, 0, 0, outer.right - outer.left + growX,
                   outer.bottom - outer.top + growY, SWP_NOMOVE | SWP_NOZORDER);
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        theMainWindow.Create(window, reinterpret_cast<const CREATESTRUCTW*>(lParam)->hInstance);
        return 0;
    case WM_DESTROY:
        theMainWindow.Destroy();
        return 0;
    case WM_SIZE:
        theMainWindow.Resize(LOWORD(lParam));
        return 0;
    case WM_PAINT:
        theMainWindow.Paint();
        return 0;
    case WM_KEYDOWN:
        // `lParam` is not looked at, so the repeats sent while a key is held reach the rules like
        // first presses.
        theMainWindow.KeyDown(wParam);
        return 0;
    case WM_KEYUP:
        theMainWindow.KeyUp(wParam);
        return 0;
    case WM_TIMER:
        theMainWindow.Tick(wParam);
        return 0;
    case MM_MCINOTIFY:
        OnMusicNotify(window, wParam, lParam);
        return 0;
    case WM_SYSCOLORCHANGE:
        theMainWindow.SystemColoursChanged();
        return 0;
    default:
        // Closing goes this way: the default handling of WM_CLOSE destroys the window, which
        // brings WM_DESTROY above.
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace quarvel
