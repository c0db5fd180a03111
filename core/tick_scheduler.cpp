#include "core/tick_scheduler.h"

#include <algorithm>

namespace quarvel {
namespace {

bool Known(int id) {
    return id >= 0 && id < TimerCount;
}

} // namespace

void TickScheduler::Start(int id, int periodMs, std::int64_t nowMs) {
    if (!Known(id)) {
        return;
    }
    Timer& timer = timers_[std::size_t(id)];
    timer.active = true;
    timer.periodMs = std::max(periodMs, TimerFloorMs);
    timer.dueMs = nowMs + timer.periodMs;
    noneDueBeforeMs_ = std::min(noneDueBeforeMs_, timer.dueMs);
}

void TickScheduler::Stop(int id) {
    if (Known(id)) {
        timers_[std::size_t(id)].active = false;
    }
}

bool TickScheduler::IsActive(int id) const {
    return Known(id) && timers_[std::size_t(id)].active;
}

int TickScheduler::PeriodMs(int id) const {
    return IsActive(id) ? timers_[std::size_t(id)].periodMs : 0;
}

int TickScheduler::ScanForDue(std::int64_t nowMs, int fromId) {
    for (int id = std::max(fromId, 0); id < TimerCount; ++id) {
        Timer& timer = timers_[std::size_t(id)];
        if (timer.active && timer.dueMs <= nowMs) {
            // From now, not from when it was due: a late timer never catches up.
            timer.dueMs = nowMs + timer.periodMs;
            return id;
        }
    }
    // A pass has ended: what is due next is known again.
    noneDueBeforeMs_ = NextDueMs().value_or(std::numeric_limits<std::int64_t>::max());
    return -1;
}

std::optional<std::int64_t> TickScheduler::NextDueMs() const {
    std::optional<std::int64_t> next;
    for (const Timer& timer : timers_) {
        if (timer.active && (!next || timer.dueMs < *next)) {
            next = timer.dueMs;
        }
    }
    return next;
}

std::optional<std::int64_t> TickScheduler::DueMs(int id) const {
    if (!IsActive(id)) {
        return std::nullopt;
    }
    return timers_[std::size_t(id)].dueMs;
}

void TickScheduler::PassOver(int id, std::int64_t nowMs) {
    if (!IsActive(id)) {
        return;
    }
    Timer& timer = timers_[std::size_t(id)];
    if (timer.dueMs <= nowMs) {
        timer.dueMs += ((nowMs - timer.dueMs) / timer.periodMs + 1) * timer.periodMs;
    }
    // Due later than it was: the earliest due time known stays a true lower bound.
}

} // namespace quarvel
