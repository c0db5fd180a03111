// The main window's eight timers, by id, with the rules of the platform's window
// timers (a start restarts the period, periods below the 10 ms floor are raised to
// it, a timer never has more than one tick pending). They are kept by one
// TickScheduler and woken by one precise Qt timer, aimed at the next tick that shows
// something: a tick that would change nothing is passed over on its timer's grid,
// and one that only changes the game's state comes late, in that tick's pass, as a
// late timer's tick may. So the process wakes only for what can be seen.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <QBasicTimer>

#include "core/game_state.h"
#include "core/tick_passes.h"
#include "core/tick_scheduler.h"

class QObject;
class QTimerEvent;

namespace quarvel {

class WindowTimers {
public:
    static constexpr int FloorMs = TimerFloorMs;

    // When, from a moment on, the timers' first pass falls due that shows something.
    using LookAhead =
        std::function<std::optional<std::int64_t>(const TickScheduler&, std::int64_t nowMs)>;

    // `changesNothing(id)` tells whether a tick of `id` delivered now would change
    // nothing at all, `deliver` runs a tick, and `lookAhead` tells which moment to
    // wake at; the timer events go to `owner`, which hands them to Dispatch.
    WindowTimers(QObject* owner, ChangesNothing changesNothing, std::function<void(int id)> deliver,
                 LookAhead lookAhead);

    void Start(int id, int periodMs);
    // Stopping a stopped timer, or an unknown id, does nothing.
    void Stop(int id);

    bool IsActive(int id) const;
    // The period the timer runs at, after the floor; 0 when it is stopped.
    int PeriodMs(int id) const;

    // True for the timer event that wakes the ticks.
    bool IsWakeUp(const QTimerEvent& event) const;
    // Delivers every tick due now in id order, passes over those that would change
    // nothing, and aims the wake-up again. A tick taken here is never delivered twice,
    // also when `deliver` runs a nested event loop that dispatches.
    void Dispatch();

    // Call before anything outside the ticks changes what a tick would do (a key, a
    // palette): the ticks that fell due meanwhile, which changed nothing, pass.
    void PassOverIdle();
    // Call after such a change: the wake-up is aimed at the next tick that shows
    // something, and stopped while there is none.
    void Aim();

private:
    std::int64_t NowMs() const;
    // Passes over the ticks that would change nothing, due before `nowMs` and before
    // the moment the wake-up was aimed at.
    void PassOverIdleBefore(std::optional<std::int64_t> aimedAtMs, std::int64_t nowMs);

    QObject* owner_;
    ChangesNothing changesNothing_;
    std::function<void(int)> deliver_;
    LookAhead lookAhead_;
    TickScheduler scheduler_;
    const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    QBasicTimer wakeUp_;
    // Where the running wake-up is aimed; none once it has fired.
    std::optional<std::int64_t> aimedAtMs_;
};

} // namespace quarvel
