// The game's set-up, its steps taken in the order the game relies on, and the page's
// events forwarded to the rules. Everything runs on the page's one thread, from the
// browser's event loop: a key, a pointer, a click, a resize or the timers' wake-up.
#include "web/main_window.h"

#include <algorithm>
#include <ctime>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <string>
#include <type_traits>

#include "core/controller.h"
#include "core/drops.h"
#include "core/set_up.h"
#include "field/layout.h"
#include "field/texts.h"
#include "web/music.h"
#include "web/pause_overlay.h"
#include "web/score_location.h"
#include "web/status_bar.h"

namespace quarvel {
namespace {

// The field's window colour: the system's default, white.
constexpr Pixel WindowColour = 0xffffffff;

} // namespace

MainWindow::MainWindow()
    : timers_([this](int id) { return TickChangesNothing(state_, id); },
              [this](int id) { Tick(id); },
              [this](const TickScheduler& timers, std::int64_t nowMs) {
                  return WakeUpMs(timers, state_, random_, nowMs,
                                  [this](const GameState& state, int id) {
                                      return TickChangesNothing(state, id);
                                  });
              },
              [this] { PaintChanges(); }) {}

MainWindow::~MainWindow() {
    ReleaseSprites(sprites_);
}

template <typename Event>
auto MainWindow::Outside(Event event) {
    timers_.CatchUp();
    if constexpr (std::is_void_v<std::invoke_result_t<Event>>) {
        event();
        AfterOutside();
    } else {
        const auto result = event();
        AfterOutside();
        return result;
    }
}

void MainWindow::AfterOutside() {
    timers_.Aim();
    PaintChanges();
}

void MainWindow::Start() {
    SetUpPage([this] { Outside([this] { DismissNotice(); }); });
    // The page holds the status bar; the first size event below lays it out.
    SetUpGame(state_, random_, *this,
              {
                  [] { StartMusic(); },
                  [] { return LoadStoredBest(); },
                  [] { CreatePauseOverlay(); },
                  [] { return static_cast<std::uint32_t>(std::time(nullptr)); },
                  [this] { LoadSprites(sprites_); },
                  nullptr,
              });
    // The first size event, as when a window is shown: place the game, lay out the
    // status bar and give it its first texts.
    WindowResized();
    ListenToPage();
}

void MainWindow::ListenToPage() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKeyDownEvent);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, OnKeyUpEvent);
    ListenToPointers([this](PointerKind kind, int pointer, double fieldX) {
        return Outside([&] { return Pointer(kind, pointer, fieldX); });
    });
    emscripten_set_resize_callback(
        EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE,
        [](int /*type*/, const EmscriptenUiEvent* /*event*/, void* game) -> EM_BOOL {
            auto* self = static_cast<MainWindow*>(game);
            self->Outside([self] { self->WindowResized(); });
            return EM_FALSE;
        });
    emscripten_set_click_callback(
        "#NoticeOk", this, EM_FALSE,
        [](int /*type*/, const EmscriptenMouseEvent* /*event*/, void* game) -> EM_BOOL {
            auto* self = static_cast<MainWindow*>(game);
            self->Outside([self] { self->DismissNotice(); });
            return EM_TRUE;
        });
    // A higher best saved in another tab is this game's from then on, shown at the
    // next refresh of the status bar; the ticks due before it count with the old one.
    ListenToStoredBest(
        [this] { Outside([this] { state_.best = HigherStoredBest(state_.best); }); });
}

bool MainWindow::KeyDown(std::string_view code, bool repeat) {
    const KeyOutcome outcome = keys_.Down(code, repeat, noticeOpen_);
    if (outcome.dismiss) {
        DismissNotice();
    }
    if (outcome.gameKey != 0) {
        OnKeyDown(state_, *this, outcome.gameKey);
    }
    return outcome.taken;
}

bool MainWindow::KeyUp(std::string_view code) {
    const KeyOutcome outcome = keys_.Up(code, noticeOpen_);
    if (outcome.gameKey != 0) {
        OnKeyUp(state_, *this, outcome.gameKey);
    }
    return outcome.taken;
}

bool MainWindow::Pointer(PointerKind kind, int pointer, double fieldX) {
    TouchOutcome outcome;
    switch (kind) {
    case PointerKind::Down:
        outcome = touches_.Down(pointer, SideOf(fieldX), timers_.NowMs(), noticeOpen_);
        break;
    case PointerKind::Move:
        outcome = touches_.Move(pointer, SideOf(fieldX));
        break;
    case PointerKind::Up:
        outcome = touches_.Up(pointer, timers_.NowMs());
        break;
    case PointerKind::Cancel:
        outcome = touches_.Cancel(pointer);
        break;
    }
    PressKeys(outcome);
    AimTouchWake();
    return outcome.taken;
}

void MainWindow::PressKeys(const TouchOutcome& outcome) {
    for (std::size_t i = 0; i < outcome.count; ++i) {
        const KeyChange& change = outcome.changes[i];
        if (change.down) {
            OnKeyDown(state_, *this, change.key);
        } else {
            OnKeyUp(state_, *this, change.key);
        }
    }
}

void MainWindow::AimTouchWake() {
    if (touchTimeout_ != 0) {
        emscripten_clear_timeout(touchTimeout_);
        touchTimeout_ = 0;
    }
    if (const std::optional<std::int64_t> atMs = touches_.NextWakeMs()) {
        const std::int64_t delayMs = std::max<std::int64_t>(*atMs - timers_.NowMs(), 0);
        touchTimeout_ = emscripten_set_timeout(OnTouchWake, double(delayMs), this);
    }
}

void MainWindow::OnTouchWake(void* game) {
    auto* self = static_cast<MainWindow*>(game);
    self->touchTimeout_ = 0;
    self->Outside([self] {
        self->PressKeys(self->touches_.Wake(self->timers_.NowMs()));
        self->AimTouchWake();
    });
}

void MainWindow::WindowResized() {
    FitPageToWindow();
    LayoutStatusBar(StatusPartEdges(FieldWidth));
    RefreshStatus();
}

void MainWindow::DismissNotice() {
    if (!noticeOpen_) {
        return;
    }
    noticeOpen_ = false;
    CloseNotice();
    if (fallResumeSlot_) {
        const std::size_t slot = *fallResumeSlot_;
        fallResumeSlot_.reset();
        // The rest of the pass may hit again and open the next notice.
        fallResumeSlot_ = ResumeFallStep(state_, *this, slot);
    }
}

void MainWindow::Tick(int id) {
    const std::optional<std::size_t> stopped = OnTickUntilNotice(state_, *this, id);
    if (stopped) {
        fallResumeSlot_ = stopped;
    }
}

void MainWindow::StartTimer(int id, int periodMs) {
    timers_.Start(id, periodMs);
}

void MainWindow::StopTimer(int id) {
    timers_.Stop(id);
}

bool MainWindow::TickChangesNothing(const GameState& state, int id) const {
    return quarvel::TickChangesNothing(buffer_, WindowColour, state, id);
}

void MainWindow::ComposeFrame() {
    const Rect changed = quarvel::ComposeFrame(buffer_, Size{FieldWidth, FieldHeight}, WindowColour,
                                               state_, sprites_);
    canvas_.Take(buffer_.image, buffer_.redrawn);
    // Two compositions of one wake-up (a frame tick and a render tick) go to the canvas
    // as one.
    unpainted_ = unpainted_.United(changed);
}

void MainWindow::PaintChanges() {
    if (!unpainted_.Empty()) {
        canvas_.Paint(unpainted_);
        unpainted_ = Rect{};
    }
}

void MainWindow::RefreshStatus() {
    SetStatusTexts(StatusTexts(state_));
}

void MainWindow::ShowPauseOverlay() {
    quarvel::ShowPauseOverlay();
}

void MainWindow::HidePauseOverlay() {
    quarvel::HidePauseOverlay();
}

std::int32_t MainWindow::SaveBest(std::int32_t value) {
    return SaveStoredBest(value);
}

void MainWindow::ShowDeathNotice() {
    noticeOpen_ = true;
    touches_.NoticeOpened();
    AimTouchWake();
    OpenNotice();
}

int MainWindow::Random() {
    return random_.Next();
}

EM_BOOL MainWindow::OnKeyDownEvent(int /*type*/, const EmscriptenKeyboardEvent* event, void* game) {
    auto* self = static_cast<MainWindow*>(game);
    return self->Outside([&] { return self->KeyDown(event->code, event->repeat != 0); });
}

EM_BOOL MainWindow::OnKeyUpEvent(int /*type*/, const EmscriptenKeyboardEvent* event, void* game) {
    auto* self = static_cast<MainWindow*>(game);
    return self->Outside([&] { return self->KeyUp(event->code); });
}

} // namespace quarvel
