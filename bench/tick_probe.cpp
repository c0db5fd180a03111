// Runs the game as quarvel does, starts games with Space and dismisses each death
// notice, and records when the FallTimer's ticks arrive while a game is in play.
// After the given seconds of play it prints: ticks per second, the 99th percentile
// and the largest interval between ticks in milliseconds. Run by measure_game.py.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include "qt/application.h"
#include "qt/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

class FallTicks final {
public:
    FallTicks(quarvel::MainWindow& window, double seconds) : window_(window), seconds_(seconds) {}

    void Report() const {
        std::vector<double> sorted = intervals_;
        std::sort(sorted.begin(), sorted.end());
        const double p99 = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
        const double longest = sorted.empty() ? 0 : sorted.back();
        std::printf("%.1f %.2f %.2f\n", double(ticks_) / played_, p99, longest);
        std::fflush(stdout);
    }

    bool Done() const { return played_ >= seconds_; }

    // Sees each tick just before the window runs it.
    void Saw(int id) {
        if (id != quarvel::FallTimer ||
            quarvel::PhaseOf(window_.State()) != quarvel::Phase::Playing) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (inGame_) {
            const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
            intervals_.push_back(ms);
            played_ += ms / 1000;
            ++ticks_;
        }
        last_ = now;
        inGame_ = true;
    }

public:
    // Called between games: the next tick starts a new run of intervals.
    void NewGame() { inGame_ = false; }

private:
    quarvel::MainWindow& window_;
    double seconds_;
    std::vector<double> intervals_;
    double played_ = 0;
    long ticks_ = 0;
    bool inGame_ = false;
    Clock::time_point last_;
};

void PressSpace(QWidget& window) {
    QCoreApplication::postEvent(
        &window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(
        &window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    FallTicks* probe = nullptr;
    return quarvel::RunQuarvel(argc, argv, [&](QWidget& shown) {
        auto& window = static_cast<quarvel::MainWindow&>(shown);
        probe = new FallTicks(window, seconds);
        window.WatchTicks([probe](int id) { probe->Saw(id); });
        // Every half second: dismiss a notice, start a game when none is in play, or
        // report once enough has been played.
        auto* steer = new QTimer(&window);
        QObject::connect(steer, &QTimer::timeout, [&window, probe] {
            if (probe->Done()) {
                probe->Report();
                std::_Exit(0);
            }
            if (auto* notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                notice->done(0);
                probe->NewGame();
            } else if (quarvel::PhaseOf(window.State()) != quarvel::Phase::Playing) {
                window.activateWindow();
                PressSpace(window);
            }
        });
        steer->start(500);
    });
}
