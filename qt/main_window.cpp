// The main window. Its constructor is the game's set-up, step by step in the order
// the game relies on; every event handler forwards to the rules and does no more.
#include "qt/main_window.h"

#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>

#include "core/controller.h"
#include "record/best_score.h"

#include "audio/music.h"
#include "field/layout.h"
#include "field/texts.h"
#include "qt/paint_frame.h"
#include "qt/pause_overlay.h"
#include "qt/status_bar.h"

namespace quarvel {

ShellServices DefaultShellServices() {
    return {
        [] { return StartMusic(); },
        [] { return static_cast<std::uint32_t>(std::time(nullptr)); },
        ScoreFilePath(),
    };
}

std::filesystem::path ScoreFilePath() {
    std::filesystem::path data;
    // A relative XDG_DATA_HOME is not valid and is ignored, as the XDG rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : "/";
        }
        data = std::filesystem::path(home) / ".local" / "share";
    }
    return data / "Quarvel" / "Score.ini";
}

int VirtualKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Space:
        return KeySpace;
    case Qt::Key_Left:
        return KeyLeft;
    case Qt::Key_Right:
        return KeyRight;
    default:
        return 0;
    }
}

MainWindow::MainWindow(ShellServices services)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      services_(std::move(services)), timers_(this) {
    setObjectName(QStringLiteral("Quarvel"));
    setWindowTitle(QString::fromUtf8(WindowTitle.data(), int(WindowTitle.size())));
    setFixedSize(FieldWidth, FieldHeight);
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel of the field comes from the back buffer: no erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    windowColour_ = palette().color(QPalette::Base).rgb();

    services_.startMusic();
    state_.best = LoadBest(services_.scoreFile);
    overlay_ = CreatePauseOverlay(this);
    random_.Seed(services_.seed());
    LoadSprites(sprites_);
    statusBar_ = CreateStatusBar(this);
    StartPermanentTimers(*this);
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
    OnKeyDown(state_, *this, key);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
    const int key = VirtualKeyOf(event->key());
    if (key == 0) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key repeats its presses only; it is released once, at the end.
    if (!event->isAutoRepeat()) {
        OnKeyUp(state_, *this, key);
    }
}

void MainWindow::timerEvent(QTimerEvent* event) {
    const int id = timers_.IdOf(event->timerId());
    if (id < 0) {
        QWidget::timerEvent(event);
        return;
    }
    OnTick(state_, *this, id);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    if (statusBar_ != nullptr) { // a size event during creation has nothing to lay out yet
        LayoutStatusBar(statusBar_, event->size().width(), state_);
    }
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!buffer_.composed) {
        // Before the first composition the window shows its own colour, as the
        // platform's erase of a newly shown window would.
        painter.fillRect(event->rect(), windowColour_);
        return;
    }
    PaintFrame(painter, buffer_, event->rect());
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
    if (!changed.Empty()) {
        update(changed.x, changed.y, changed.width, changed.height);
    }
}

void MainWindow::RefreshStatus() {
    quarvel::RefreshStatus(statusBar_, state_);
}

void MainWindow::ShowPauseOverlay() {
    quarvel::ShowPauseOverlay(overlay_);
}

void MainWindow::HidePauseOverlay() {
    quarvel::HidePauseOverlay(overlay_);
}

void MainWindow::SaveBest(std::int32_t value) {
    quarvel::SaveBest(services_.scoreFile, value);
}

void MainWindow::ShowDeathNotice() {
    QMessageBox notice(
        QMessageBox::NoIcon, QString::fromUtf8(NoticeCaption.data(), int(NoticeCaption.size())),
        QString::fromUtf8(NoticeText.data(), int(NoticeText.size())), QMessageBox::Ok, this);
    notice.button(QMessageBox::Ok)->setIcon(QIcon()); // no icon anywhere, the button's included
    notice.exec();
}

int MainWindow::Random() {
    return random_.Next();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        windowColour_ = palette().color(QPalette::Base).rgb();
    }
    QWidget::changeEvent(event);
}

} // namespace quarvel
