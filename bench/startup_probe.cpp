// Starts the game as quarvel does and prints the monotonic clock, in seconds, once
// its first frame is painted: the first paint after a tick of the game's timers (the
// first composition happens on a tick). measure_game.py compares it with
// empty_window_probe.
#include <QEvent>
#include <QWidget>

#include "bench/print_clock.h"
#include "qt/application.h"

namespace {

class FirstFrame final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ticked_ = true;
        } else if (event->type() == QEvent::Paint && ticked_) {
            watched->removeEventFilter(this);
            watched->event(event); // the frame is painted; now say when
            PrintClockAndExit();
        }
        return false;
    }

private:
    bool ticked_ = false;
};

} // namespace

int main(int argc, char** argv) {
    FirstFrame probe;
    return quarvel::RunQuarvel(argc, argv,
                               [&](QWidget& window) { window.installEventFilter(&probe); });
}
