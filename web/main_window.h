// The game in the page: it sets everything up in the order the desktop window does,
// forwards keys and timer ticks to the rules, and provides what the rules ask of
// the platform. The notice does not block: the fall pass that opened it stops, and
// goes on when the notice is dismissed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <emscripten/html5.h>
#include <optional>
#include <string_view>

#include "core/game_host.h"
#include "core/game_state.h"
#include "core/random.h"
#include "field/frame.h"
#include "field/sprites.h"
#include "web/keys.h"
#include "web/page.h"
#include "web/paint_frame.h"
#include "web/timers.h"
#include "web/touch.h"

namespace quarvel {

class MainWindow final : private GameHost {
public:
    MainWindow();
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Sets the game up and starts listening to the page. Returns at once.
    void Start();

private:
    // What the page tells the game; each returns whether the event was the game's.
    bool KeyDown(std::string_view code, bool repeat);
    bool KeyUp(std::string_view code);
    bool Pointer(PointerKind kind, int pointer, double fieldX);
    void WindowResized();
    void DismissNotice();
    void Tick(int id);
    // Runs `event`, one of the page's, between the timers' catching up and their aim,
    // and paints what it changed.
    template <typename Event>
    auto Outside(Event event);
    void AfterOutside();
    // Whether a tick of `id` delivered in `state` would change nothing, not even the
    // canvas.
    bool TickChangesNothing(const GameState& state, int id) const;
    // Puts what the compositions since the last paint changed on the canvas.
    void PaintChanges();

    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void ComposeFrame() override;
    void RefreshStatus() override;
    void ShowPauseOverlay() override;
    void HidePauseOverlay() override;
    std::int32_t SaveBest(std::int32_t value) override;
    void ShowDeathNotice() override;
    int Random() override;

    void ListenToPage();
    void PressKeys(const TouchOutcome& outcome);
    void AimTouchWake();
    static void OnTouchWake(void* game);
    static EM_BOOL OnKeyDownEvent(int type, const EmscriptenKeyboardEvent* event, void* game);
    static EM_BOOL OnKeyUpEvent(int type, const EmscriptenKeyboardEvent* event, void* game);

    GameState state_;
    RandomSource random_;
    SpriteSet sprites_;
    BackBuffer buffer_;
    FieldCanvas canvas_;
    // What the compositions since the last paint changed.
    Rect unpainted_;
    BrowserTimers timers_;
    KeyRouter keys_;
    TouchRouter touches_;
    bool noticeOpen_ = false;
    // Where the fall pass stopped for the open notice.
    std::optional<std::size_t> fallResumeSlot_;
    long touchTimeout_ = 0; // for the next touch held long enough to walk
};

} // namespace quarvel
