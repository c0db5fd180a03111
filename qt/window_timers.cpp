// One scheduler for the eight timers, one precise Qt timer to wake it.
#include "qt/window_timers.h"

#include <algorithm>

#include <QTimerEvent>

namespace quarvel {

WindowTimers::WindowTimers(QObject* owner, std::function<bool(int id)> changesNothing)
    : owner_(owner), changesNothing_(std::move(changesNothing)) {}

std::int64_t WindowTimers::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 epoch_)
        .count();
}

void WindowTimers::Start(int id, int periodMs) {
    scheduler_.Start(id, periodMs, NowMs());
    Aim();
}

void WindowTimers::Stop(int id) {
    scheduler_.Stop(id);
    Aim();
}

bool WindowTimers::IsActive(int id) const {
    return scheduler_.IsActive(id);
}

int WindowTimers::PeriodMs(int id) const {
    return scheduler_.PeriodMs(id);
}

bool WindowTimers::IsWakeUp(const QTimerEvent& event) const {
    return wakeUp_.isActive() && event.timerId() == wakeUp_.timerId();
}

void WindowTimers::PassOverIdle() {
    // Up to the millisecond before now: nothing has changed since the last event, so
    // each of these would have changed nothing when it fell due. A tick due this very
    // millisecond is judged as it is taken, after whatever comes now.
    const std::int64_t beforeNow = NowMs() - 1;
    for (int id = 0; id < TimerCount; ++id) {
        if (changesNothing_(id)) {
            scheduler_.PassOver(id, beforeNow);
        }
    }
}

void WindowTimers::Dispatch(const std::function<void(int id)>& tick) {
    // This wake-up is spent: whatever is aimed from here on is a new Qt timer, which
    // a nested event loop inside `tick` (the death notice) can deliver.
    aimedAtMs_.reset();
    PassOverIdle();
    const std::int64_t now = NowMs();
    for (int id = 0; id < TimerCount; ++id) {
        const std::optional<std::int64_t> due = scheduler_.DueMs(id);
        if (!due || *due > now) {
            continue; // not due, or already taken by a nested pass
        }
        // Judged now, after the ticks before it in this pass.
        if (changesNothing_(id)) {
            scheduler_.PassOver(id, now);
        } else if (scheduler_.TakeDue(now, id) == id) {
            tick(id);
        }
    }
    Aim();
}

void WindowTimers::Aim() {
    std::optional<std::int64_t> next;
    for (int id = 0; id < TimerCount; ++id) {
        const std::optional<std::int64_t> due = scheduler_.DueMs(id);
        if (due && (!next || *due < *next) && !changesNothing_(id)) {
            next = due;
        }
    }
    if (!next) {
        wakeUp_.stop();
        aimedAtMs_.reset();
        return;
    }
    if (aimedAtMs_ == next && wakeUp_.isActive()) {
        return;
    }
    const std::int64_t waitMs = std::max<std::int64_t>(*next - NowMs(), 0);
    wakeUp_.start(int(waitMs), Qt::PreciseTimer, owner_);
    aimedAtMs_ = next;
}

} // namespace quarvel
