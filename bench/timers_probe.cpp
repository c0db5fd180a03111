// The yardstick for the game's idle cost: a window of the game's size running the
// game's timer set as precise Qt timers whose ticks do nothing. "idle" runs the
// permanent timers (100 ms and three at the 10 ms floor), "playing" adds those of a
// game in play (10, 200 and 1000 ms). measure_game.py measures its CPU time.
#include <algorithm>
#include <array>
#include <cstring>

#include <QApplication>
#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>

#include "core/game_state.h"
#include "field/layout.h"

namespace {

class TimersWindow final : public QWidget {
public:
    explicit TimersWindow(bool playing) {
        for (const int id :
             {quarvel::FrameTimer, quarvel::RenderTimer, quarvel::LeftTimer, quarvel::RightTimer}) {
            Start(id);
        }
        if (playing) {
            for (const int id : {quarvel::FallTimer, quarvel::SpawnTimer, quarvel::ClockTimer}) {
                Start(id);
            }
        }
    }

protected:
    void timerEvent(QTimerEvent* /*event*/) override {}

private:
    void Start(int id) {
        constexpr int FloorMs = 10;
        timers_[std::size_t(id)].start(std::max(quarvel::TimerPeriodMs[std::size_t(id)], FloorMs),
                                       Qt::PreciseTimer, this);
    }

    std::array<QBasicTimer, quarvel::TimerCount> timers_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TimersWindow window(argc > 1 && std::strcmp(argv[1], "playing") == 0);
    window.setFixedSize(quarvel::FieldWidth, quarvel::FieldHeight);
    window.show();
    return QApplication::exec();
}
