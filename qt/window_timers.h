// The main window's eight timers, by id: a start restarts the period, periods below
// the 10 ms floor are raised to it, and a timer never has more than one tick pending.
#pragma once

#include <array>

#include <QBasicTimer>

#include "core/game_state.h"

class QObject;

namespace quarvel {

class WindowTimers {
public:
    static constexpr int FloorMs = TimerFloorMs;

    explicit WindowTimers(QObject* owner) : owner_(owner) {}

    void Start(int id, int periodMs);
    // Stopping a stopped timer, or an unknown id, does nothing.
    void Stop(int id);

    bool IsActive(int id) const;
    // The period the timer runs at, after the floor; 0 when it is stopped.
    int PeriodMs(int id) const;
    // The id of the timer behind a timer event, or -1 when it is none of ours.
    int IdOf(int timerEventId) const;

private:
    QObject* owner_;
    std::array<QBasicTimer, TimerCount> timers_;
    std::array<int, TimerCount> periods_{};
};

} // namespace quarvel
