// The page's eight timers: the shared look-ahead timers (core/tick_passes.h), woken by
// one browser timeout aimed at the next tick that shows something. Between two such
// ticks the page sleeps. A hidden page gets its timeouts late; each timer a whole
// period late then ticks once, as a stalled window's timers do.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/tick_passes.h"
#include "core/tick_scheduler.h"

namespace quarvel {

class BrowserTimers final : private LookAheadTimers::Waker {
public:
    // As LookAheadTimers takes them; `afterWake` runs after each wake-up's ticks.
    BrowserTimers(ChangesNothing changesNothing, TickHandler deliver,
                  LookAheadTimers::LookAhead lookAhead, std::function<void()> afterWake);
    ~BrowserTimers() override;
    BrowserTimers(const BrowserTimers&) = delete;
    BrowserTimers& operator=(const BrowserTimers&) = delete;

    void Start(int id, int periodMs) { timers_.Start(id, periodMs); }
    void Stop(int id) { timers_.Stop(id); }
    // Around each event of the page that reaches the rules or the host: the ticks due
    // before it come first, and the timeout is aimed again after it.
    void CatchUp() { timers_.CatchUp(); }
    void Aim() { timers_.Aim(); }

    // The page's steady clock, in milliseconds.
    std::int64_t NowMs() override;

private:
    void WakeAt(std::optional<std::int64_t> atMs) override;
    static void OnTimeout(void* timers);

    std::function<void()> afterWake_;
    long timeout_ = 0; // the pending one, 0 for none
    LookAheadTimers timers_;
};

} // namespace quarvel
