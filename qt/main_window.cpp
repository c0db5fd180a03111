// The main window. Its constructor is the game's set-up, its steps taken in the order
// the game relies on; every event handler forwards to the rules and does no more.
#include "qt/main_window.h"

#include <ctime>

#include <QAbstractButton>
#include <QBackingStore>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include "core/controller.h"
#include "core/set_up.h"
#include "core/tick_passes.h"
#include "field/layout.h"
#include "field/texts.h"
#include "qt/game_icon.h"
#include "qt/keys.h"
#include "qt/music.h"
#include "qt/paint_frame.h"
#include "qt/pause_overlay.h"
#include "qt/score_location.h"
#include "qt/status_bar.h"
#include "record/best_score.h"

namespace quarvel {

ShellServices DefaultShellServices() {
    return {
        // Begun once the event loop runs, so that reading the soundfont does not
        // compete with the first frame. The game plays on whatever happens to it.
        [] { QTimer::singleShot(0, [] { StartMusic(); }); },
        [] { return static_cast<std::uint32_t>(std::time(nullptr)); },
        ScoreFilePath(),
    };
}

MainWindow::MainWindow(ShellServices services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      timers_(
          this, [this](int id) { return TickChangesNothing(state_, id); },
          [this](int id) {
              if (watchTicks_) {
                  watchTicks_(id);
              }
              OnTick(state_, *this, id);
          },
          [this](const TickScheduler& timers, std::int64_t nowMs) {
              return WakeUpMs(
                  timers, state_, random_, nowMs,
                  [this](const GameState& state, int id) { return TickChangesNothing(state, id); });
          }) {
    setObjectName(QStringLiteral("Quarvel"));
    setWindowTitle(QString::fromUtf8(WindowTitle.data(), int(WindowTitle.size())));
    setFixedSize(FieldWidth, FieldHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel of the field comes from the back buffer: no erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    windowColour_ = palette().color(QPalette::Base).rgb();

    SetUpGame(state_, random_, *this,
              {
                  services_.startMusic,
                  [this] { return LoadBest(services_.scoreFile); },
                  [this] { overlay_ = CreatePauseOverlay(this); },
                  services_.seed,
                  [this] {
                      LoadSprites(sprites_);
                      setWindowIcon(GameIcon(sprites_[StandingSprite]));
                  },
                  [this] { statusBar_ = CreateStatusBar(this); },
              });
}

MainWindow::~MainWindow() {
    ReleaseSprites(sprites_);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(event->key());
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    timers_.CatchUp();
    OnKeyDown(state_, *this, key);
    timers_.Aim();
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(event->key());
    if (key == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key repeats its presses only; it is released once, at the end.
    if (!event->isAutoRepeat()) {
        timers_.CatchUp();
        OnKeyUp(state_, *this, key);
        timers_.Aim();
    }
}

void MainWindow::timerEvent(QTimerEvent* event) {
    if (!timers_.IsWakeUp(*event)) {
        QWidget::timerEvent(event);
        return;
    }
    timers_.Dispatch();
}

bool MainWindow::TickChangesNothing(const GameState& state, int id) const {
    return quarvel::TickChangesNothing(buffer_, windowColour_, state, id);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    if (statusBar_ != nullptr) { // a size event during creation has nothing to lay out yet
        timers_.CatchUp();       // the texts show the seconds the ticks due by now count
        LayoutStatusBar(statusBar_, event->size().width(), state_);
    }
}

bool MainWindow::event(QEvent* event) {
    if (event->type() != QEvent::UpdateRequest) {
        return QWidget::event(event);
    }
    paintingForUpdate_ = true;
    const bool handled = QWidget::event(event);
    paintingForUpdate_ = false;
    return handled;
}

void MainWindow::paintEvent(QPaintEvent* event) {
    if (!buffer_.composed) {
        // Before the first composition the window shows its own colour, as the
        // platform's erase of a newly shown window would.
        QPainter(this).fillRect(event->rect(), windowColour_);
        return;
    }
    // A frame's few places go straight into the backing store when it is a plain
    // image at the field's own scale: setting a painter up on it cost several times
    // the copy. Anything else (a grab, another scale or format) goes through a painter.
    if (paintingForUpdate_ && isWindow() && CopyIntoBackingStore(event->region())) {
        return;
    }
    QPainter painter(this);
    PaintFrame(painter, buffer_, event->region());
}

void MainWindow::StartTimer(int id, int periodMs) {
    timers_.Start(id, periodMs);
}

void MainWindow::StopTimer(int id) {
    timers_.Stop(id);
}

void MainWindow::ComposeFrame() {
    const Rect changed =
        quarvel::ComposeFrame(buffer_, {width(), height()}, windowColour_, state_, sprites_);
    if (changed.Empty()) {
        return;
    }
    // The places apart: the pixels between them go neither through the paint nor to
    // the display server.
    const QRegion places = RegionOf(buffer_.redrawn);
    if (!ShowFrameAtOnce(places)) {
        update(places);
    }
}

bool MainWindow::ShowFrameAtOnce(const QRegion& places) {
    // An update request goes through the toolkit's repaint of the window and its
    // children, which cost more than the frame's copy. With no child over the places,
    // they go into the backing store and to the screen here. A later repaint of the
    // same places paints the same buffer.
    QWindow* const window = windowHandle();
    QBackingStore* const store = backingStore();
    if (!isWindow() || window == nullptr || !window->isExposed() || store == nullptr) {
        return false;
    }
    for (const QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (widget != nullptr && !widget->isWindow() && widget->isVisible() &&
            places.intersects(widget->geometry())) {
            return false;
        }
    }
    store->beginPaint(places);
    const bool copied = CopyIntoBackingStore(places);
    store->endPaint();
    if (copied) {
        store->flush(places, window);
    }
    return copied;
}

bool MainWindow::CopyIntoBackingStore(const QRegion& places) {
    QBackingStore* const store = backingStore();
    QPaintDevice* const device = store != nullptr ? store->paintDevice() : nullptr;
    return device != nullptr && device->devType() == QInternal::Image &&
           CopyFrame(*static_cast<QImage*>(device), buffer_, places);
}

void MainWindow::RefreshStatus() {
    statusBar_->ShowState(state_);
}

void MainWindow::ShowPauseOverlay() {
    overlay_->show();
}

void MainWindow::HidePauseOverlay() {
    overlay_->hide();
}

std::int32_t MainWindow::SaveBest(std::int32_t value) {
    return quarvel::SaveBest(services_.scoreFile, value);
}

namespace {

QMessageBox* MakeNotice(QWidget* parent) {
    auto* notice = new QMessageBox(
        QMessageBox::NoIcon, QString::fromUtf8(NoticeCaption.data(), int(NoticeCaption.size())),
        QString::fromUtf8(NoticeText.data(), int(NoticeText.size())), QMessageBox::NoButton,
        parent);
    // The standard OK button's own text, on a plain button without a picture: for a
    // standard button the style looks its picture up in the icon theme, which loads
    // every image format plugin of the system into the game.
    QPushButton* ok = notice->addButton(QCoreApplication::translate("QPlatformTheme", "OK"),
                                        QMessageBox::AcceptRole);
    notice->setDefaultButton(ok);
    notice->setEscapeButton(ok);
    return notice;
}

} // namespace

void MainWindow::ShowDeathNotice() {
    // Making a message box costs more than many frames, and a game of standing still
    // ends every few seconds: the notice is made once. Only a fall tick opens it, and
    // those are stopped while it is open.
    if (notice_ == nullptr) {
        notice_ = MakeNotice(this);
    }
    // The hit has changed what the ticks do; the notice's own loop delivers them.
    timers_.Aim();
    notice_->exec();
}

int MainWindow::Random() {
    return random_.Next();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        timers_.CatchUp();
        windowColour_ = palette().color(QPalette::Base).rgb();
        timers_.Aim();
    } else if (event->type() == QEvent::WindowStateChange && statusBar_ != nullptr) {
        // Minimising and restoring keep the size here, so no size event comes; the game
        // lays its status bar out on both as on the size event they would be elsewhere,
        // with no width while minimised.
        timers_.CatchUp();
        LayoutStatusBar(statusBar_, isMinimized() ? 0 : width(), state_);
    }
    QWidget::changeEvent(event);
}

} // namespace quarvel
