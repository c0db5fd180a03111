// The rules of the window timers: a start restarts the period, periods below
// TimerFloorMs run at it, a late timer has one tick pending however late it is, and
// timers due at the same moment tick in id order. The desktop and the page keep their
// eight timers in one of these, woken through LookAheadTimers (tick_passes.h); the
// tests' clock runs one too. Time is whatever milliseconds the caller counts.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/game_state.h"

namespace quarvel {

class TickScheduler {
public:
    // The first tick falls due one full period after `nowMs`. Unknown ids do nothing.
    void Start(int id, int periodMs, std::int64_t nowMs);
    // Stopping a stopped timer, or an unknown id, does nothing.
    void Stop(int id);

    bool IsActive(int id) const;
    // The period the timer runs at, after the floor; 0 when it is stopped.
    int PeriodMs(int id) const;

    // The lowest id from `fromId` on that is due at `nowMs`, its next tick then set
    // one period after `nowMs`; -1 when none is due. A dispatch pass:
    //   for (int id = s.TakeDue(now); id >= 0; id = s.TakeDue(now, id + 1)) tick(id);
    int TakeDue(std::int64_t nowMs, int fromId = 0) {
        return nowMs < noneDueBeforeMs_ ? -1 : ScanForDue(nowMs, fromId);
    }
    // When the next tick of any timer falls due; none while every timer is stopped.
    std::optional<std::int64_t> NextDueMs() const;
    // When the timer's next tick falls due; none while it is stopped.
    std::optional<std::int64_t> DueMs(int id) const;

    // Passes over the ticks of timer `id` due by `nowMs` without delivering them, for
    // a caller that knows they would change nothing: its next tick falls due on the
    // timer's own grid, whole periods on from where it was due, as if each had been
    // delivered in time. A timer not yet due, stopped, or unknown is left as it is.
    void PassOver(int id, std::int64_t nowMs);

private:
    struct Timer {
        bool active = false;
        int periodMs = 0;
        std::int64_t dueMs = 0;
    };

    int ScanForDue(std::int64_t nowMs, int fromId);

    std::array<Timer, TimerCount> timers_{};
    // No timer is due before this: most milliseconds are answered without a scan.
    std::int64_t noneDueBeforeMs_ = std::numeric_limits<std::int64_t>::max();
};

} // namespace quarvel
