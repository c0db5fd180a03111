// Precise Qt timers, one per id, delivering their ticks as timer events to the owner.
#include "qt/window_timers.h"

#include <algorithm>

namespace quarvel {
namespace {

bool Known(int id) {
    return id >= 0 && id < TimerCount;
}

} // namespace

void WindowTimers::Start(int id, int periodMs) {
    if (!Known(id)) {
        return;
    }
    const int period = std::max(periodMs, FloorMs);
    periods_[std::size_t(id)] = period;
    timers_[std::size_t(id)].start(period, Qt::PreciseTimer, owner_);
}

void WindowTimers::Stop(int id) {
    if (Known(id)) {
        timers_[std::size_t(id)].stop();
    }
}

bool WindowTimers::IsActive(int id) const {
    return Known(id) && timers_[std::size_t(id)].isActive();
}

int WindowTimers::PeriodMs(int id) const {
    return IsActive(id) ? periods_[std::size_t(id)] : 0;
}

int WindowTimers::IdOf(int timerEventId) const {
    for (int id = 0; id < TimerCount; ++id) {
        if (timers_[std::size_t(id)].isActive() &&
            timers_[std::size_t(id)].timerId() == timerEventId) {
            return id;
        }
    }
    return -1;
}

} // namespace quarvel
