// One scheduler for the eight timers, one precise Qt timer to wake it.
#include "qt/timers.h"

#include <algorithm>

#include <QTimerEvent>

namespace quarvel {

WindowTimers::WindowTimers(QObject* owner, ChangesNothing changesNothing,
                           std::function<void(int id)> deliver, LookAhead lookAhead)
    : owner_(owner), changesNothing_(std::move(changesNothing)), deliver_(std::move(deliver)),
      lookAhead_(std::move(lookAhead)) {}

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
    PassOverIdleBefore(aimedAtMs_, NowMs());
}

void WindowTimers::PassOverIdleBefore(std::optional<std::int64_t> aimedAtMs, std::int64_t nowMs) {
    // Those due at the moment the wake-up was aimed at belong to its pass, after the
    // ticks before them in it.
    quarvel::PassOverIdle(scheduler_, std::min(aimedAtMs.value_or(nowMs), nowMs), changesNothing_);
}

void WindowTimers::Dispatch() {
    // This wake-up is spent: whatever is aimed from here on is a new Qt timer, which
    // a nested event loop inside a tick (the death notice) can deliver.
    const std::optional<std::int64_t> aimedAt = aimedAtMs_;
    aimedAtMs_.reset();
    const std::int64_t now = NowMs();
    PassOverIdleBefore(aimedAt, now);
    RunPass(scheduler_, now, changesNothing_, deliver_);
    Aim();
}

void WindowTimers::Aim() {
    const std::optional<std::int64_t> next = lookAhead_(scheduler_, NowMs());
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
