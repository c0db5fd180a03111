// The window timers the browser lacks: the shared tick scheduler, woken by one
// browser timeout that is always aimed at the next due tick. A hidden page gets its
// timeouts late; each timer then ticks once, as a stalled window's timers do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/tick_scheduler.h"

namespace quarvel {

class BrowserTimers;

// The clock and the one-shot timeout that drive the timers: the page's own in the
// browser, a hand-driven one in the tests.
class WakeSource {
public:
    virtual ~WakeSource() = default;
    // Milliseconds on a steady clock.
    virtual std::int64_t NowMs() = 0;
    // Calls `timers.Wake()` once, `delayMs` from now, instead of any earlier request.
    virtual void WakeAfter(std::int64_t delayMs, BrowserTimers& timers) = 0;
};

class BrowserTimers {
public:
    using TickHandler = std::function<void(int id)>;

    BrowserTimers(WakeSource& wake, TickHandler onTick);

    // As the window timers do: a start restarts the period, a period below the
    // floor is raised to it, a stop ends the ticks.
    void Start(int id, int periodMs);
    void Stop(int id);

    // Delivers every tick that is due, lowest id first, then aims the next wake-up.
    void Wake();

    const TickScheduler& Scheduler() const { return scheduler_; }

private:
    void Aim();

    WakeSource& wake_;
    TickHandler onTick_;
    TickScheduler scheduler_;
    std::optional<std::int64_t> aimedAtMs_;
    bool waking_ = false;
};

} // namespace quarvel
