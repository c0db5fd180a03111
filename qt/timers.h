// The main window's eight timers, by id, with the rules of the platform's window
// timers (a start restarts the period, periods below the 10 ms floor are raised to
// it, a timer never has more than one tick pending): the shared look-ahead timers
// (core/tick_passes.h), woken by one precise Qt timer aimed at the next tick that
// shows something. So the process wakes only for what can be seen, and the rules
// make the same calls as with a wake-up at every tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <QBasicTimer>

#include "core/game_state.h"
#include "core/tick_passes.h"
#include "core/tick_scheduler.h"

class QObject;
class QTimerEvent;

namespace quarvel {

class WindowTimers final : private LookAheadTimers::Waker {
public:
    static constexpr int FloorMs = TimerFloorMs;

    using LookAhead = LookAheadTimers::LookAhead;

    // `changesNothing(id)` tells whether a tick of `id` delivered now would change
    // nothing at all, `deliver` runs a tick, and `lookAhead` tells which moment to
    // wake at; the timer events go to `owner`, which hands them to Dispatch.
    WindowTimers(QObject* owner, ChangesNothing changesNothing, TickHandler deliver,
                 LookAhead lookAhead);

    void Start(int id, int periodMs) { timers_.Start(id, periodMs); }
    // Stopping a stopped timer, or an unknown id, does nothing.
    void Stop(int id) { timers_.Stop(id); }

    bool IsActive(int id) const { return timers_.Scheduler().IsActive(id); }
    // The period the timer runs at, after the floor; 0 when it is stopped.
    int PeriodMs(int id) const { return timers_.Scheduler().PeriodMs(id); }

    // True for the timer event that wakes the ticks.
    bool IsWakeUp(const QTimerEvent& event) const;
    // Delivers the ticks that waited and every tick due now, then aims the wake-up
    // again. A tick taken here is never delivered twice, also when `deliver` runs a
    // nested event loop that dispatches.
    void Dispatch() { timers_.Wake(); }

    // Call before anything outside the ticks changes what a tick would do (a key, a
    // palette): the ticks due before it come first.
    void CatchUp() { timers_.CatchUp(); }
    // Call after such a change: the wake-up is aimed at the next tick that shows
    // something, and stopped while there is none.
    void Aim() { timers_.Aim(); }

private:
    std::int64_t NowMs() override;
    void WakeAt(std::optional<std::int64_t> atMs) override;

    QObject* owner_;
    const std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    QBasicTimer wakeUp_;
    LookAheadTimers timers_;
};

} // namespace quarvel
