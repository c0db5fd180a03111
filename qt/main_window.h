// The game's window: it sets everything up in a fixed order when it is made,
// forwards keys and timer ticks to the rules, and provides what the rules ask of
// the platform (timers, frames, status, overlay, best score, notice, randomness).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include <QWidget>

class QMessageBox;

#include "core/game_host.h"
#include "core/game_state.h"
#include "core/random.h"
#include "field/frame.h"
#include "field/pixels.h"
#include "field/sprites.h"
#include "qt/timers.h"

namespace quarvel {

class PauseOverlay;
class StatusBar;

// What the window takes from the outside world when it is made.
struct ShellServices {
    std::function<void()> startMusic;
    std::function<std::uint32_t()> seed;
    std::filesystem::path scoreFile;
};

// The real ones: the background music (begun on a thread of its own once the event
// loop runs), the low 32 bits of the calendar time in seconds, and Score.ini in the
// user's data folder.
ShellServices DefaultShellServices();

class MainWindow final : public QWidget, private GameHost {
    Q_OBJECT

public:
    explicit MainWindow(ShellServices services);
    ~MainWindow() override;

    const GameState& State() const { return state_; }
    // Lets a test put drops where it needs them.
    GameState& State() { return state_; }
    const WindowTimers& Timers() const { return timers_; }
    // Lets a test see every tick delivered, just before it runs.
    void WatchTicks(std::function<void(int id)> watch) { watchTicks_ = std::move(watch); }
    const SpriteSet& Sprites() const { return sprites_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void StartTimer(int id, int periodMs) override;
    void StopTimer(int id) override;
    void ComposeFrame() override;
    void RefreshStatus() override;
    void ShowPauseOverlay() override;
    void HidePauseOverlay() override;
    std::int32_t SaveBest(std::int32_t value) override;
    void ShowDeathNotice() override;
    int Random() override;

    // Whether a tick of timer `id` delivered in `state` would change nothing: not the
    // state, and not the back buffer, so that it need not wake the process.
    bool TickChangesNothing(const GameState& state, int id) const;
    // Puts a frame's places on the screen at once, when nothing is drawn over them;
    // false when they must go through the toolkit's repaint.
    bool ShowFrameAtOnce(const QRegion& places);
    // Copies the places straight into the window's backing store; false, writing
    // nothing, when that is no plain image at the field's scale.
    bool CopyIntoBackingStore(const QRegion& places);

    ShellServices services_;
    GameState state_;
    WindowTimers timers_;
    RandomSource random_;
    SpriteSet sprites_;
    BackBuffer buffer_;
    // The system's window colour, looked up once and again when the palette changes.
    Pixel windowColour_ = 0;
    PauseOverlay* overlay_ = nullptr;
    StatusBar* statusBar_ = nullptr;
    // Made at the first hit and kept for the next ones.
    QMessageBox* notice_ = nullptr;
    std::function<void(int)> watchTicks_;
    // Set while the window paints for an update request, into its own backing store.
    bool paintingForUpdate_ = false;
};

} // namespace quarvel
