// One scheduler for the eight timers, one precise Qt timer to wake it.
#include "qt/timers.h"

#include <algorithm>
#include <utility>

#include <QTimerEvent>

namespace quarvel {

// timers_ is declared last, so epoch_ and wakeUp_ already exist when it receives *this.
WindowTimers::WindowTimers(QObject* owner, ChangesNothing changesNothing, TickHandler deliver,
                           LookAhead lookAhead)
    : owner_(owner),
      timers_(*this, std::move(changesNothing), std::move(deliver), std::move(lookAhead)) {}

std::int64_t WindowTimers::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 epoch_)
        .count();
}

void WindowTimers::WakeAt(std::optional<std::int64_t> atMs) {
    if (!atMs) {
        wakeUp_.stop();
        return;
    }
    // A moment already past waits 0: due at 120 with the clock at 125 gives -5, raised to 0.
    const std::int64_t waitMs = std::max<std::int64_t>(*atMs - NowMs(), 0);
    // Starting again replaces the pending wake-up, so at most one is set.
    wakeUp_.start(int(waitMs), Qt::PreciseTimer, owner_);
}

bool WindowTimers::IsWakeUp(const QTimerEvent& event) const {
    // Once stopped, no event matches, not even one already queued.
    return wakeUp_.isActive() && event.timerId() == wakeUp_.timerId();
}

} // namespace quarvel
