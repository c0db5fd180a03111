// One wake-up at a time, aimed at the earliest due tick: between ticks the page
// sleeps, and no tick waits for a fixed polling interval.
#include "web/timers.h"

#include <algorithm>
#include <utility>

namespace quarvel {

BrowserTimers::BrowserTimers(WakeSource& wake, TickHandler onTick)
    : wake_(wake), onTick_(std::move(onTick)) {}

void BrowserTimers::Start(int id, int periodMs) {
    scheduler_.Start(id, periodMs, wake_.NowMs());
    if (!waking_) { // a wake-up aims afterwards, when all its ticks are done
        Aim();
    }
}

void BrowserTimers::Stop(int id) {
    // A wake-up aimed for this timer then finds nothing due and aims again.
    scheduler_.Stop(id);
}

void BrowserTimers::Wake() {
    aimedAtMs_.reset();
    const std::int64_t now = wake_.NowMs();
    waking_ = true;
    for (int id = scheduler_.TakeDue(now); id >= 0; id = scheduler_.TakeDue(now, id + 1)) {
        onTick_(id);
    }
    waking_ = false;
    Aim();
}

void BrowserTimers::Aim() {
    const std::optional<std::int64_t> due = scheduler_.NextDueMs();
    if (!due || (aimedAtMs_ && *aimedAtMs_ <= *due)) {
        return;
    }
    aimedAtMs_ = due;
    wake_.WakeAfter(std::max<std::int64_t>(0, *due - wake_.NowMs()), *this);
}

} // namespace quarvel
