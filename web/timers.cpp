// One browser timeout at a time, set again only when the moment to wake at moves.
#include "web/timers.h"

#include <algorithm>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <utility>

namespace quarvel {

BrowserTimers::BrowserTimers(ChangesNothing changesNothing, TickHandler deliver,
                             LookAheadTimers::LookAhead lookAhead, std::function<void()> afterWake)
    : afterWake_(std::move(afterWake)),
      timers_(*this, std::move(changesNothing), std::move(deliver), std::move(lookAhead)) {}

BrowserTimers::~BrowserTimers() {
    // The pending timeout holds a raw pointer to this object, so it must not outlive it.
    WakeAt(std::nullopt);
}

std::int64_t BrowserTimers::NowMs() {
    return static_cast<std::int64_t>(emscripten_performance_now());
}

void BrowserTimers::WakeAt(std::optional<std::int64_t> atMs) {
    if (timeout_ != 0) {
        emscripten_clear_timeout(timeout_);
        timeout_ = 0;
    }
    if (atMs) {
        // The clock drops fractions, so a wake does not come early: at 1000.7 ms, a target of 1016
        // gives a delay of 16. A moment already past gives 0.
        const double delayMs = double(std::max<std::int64_t>(*atMs - NowMs(), 0));
        timeout_ = emscripten_set_timeout(OnTimeout, delayMs, this);
    }
}

void BrowserTimers::OnTimeout(void* timers) {
    auto* self = static_cast<BrowserTimers*>(timers);
    // This id is spent. Cleared after Wake() instead, it would wipe the id of a timeout set during
    // it, which could then no longer be cancelled.
    self->timeout_ = 0;
    self->timers_.Wake();
    if (self->afterWake_) {
        self->afterWake_();
    }
}

} // namespace quarvel
