#include "core/tick_passes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "core/controller.h"
#include "core/game_host.h"

namespace quarvel {
namespace {

// Plays ticks forward on copies: answers random numbers from its own generator and
// notes any other call, each of which would show something.
class LookAheadHost final : public GameHost {
public:
    explicit LookAheadHost(const RandomSource& random) : random_(random) {}

    bool Showed() const { return showed_; }

    void StartTimer(int /*id*/, int /*periodMs*/) override { showed_ = true; }
    void StopTimer(int /*id*/) override { showed_ = true; }
    void ComposeFrame() override { showed_ = true; }
    void RefreshStatus() override { showed_ = true; }
    void ShowPauseOverlay() override { showed_ = true; }
    void HidePauseOverlay() override { showed_ = true; }
    std::int32_t SaveBest(std::int32_t value) override {
        showed_ = true;
        return value;
    }
    void ShowDeathNotice() override { showed_ = true; }
    int Random() override { return random_.Next(); }

private:
    RandomSource random_;
    bool showed_ = false;
};

struct Moment {
    std::int64_t atMs = 0;
    bool late = false; // a tick that does something then is a whole period late at nowMs
};

// The first moment before `beforeMs` at which a tick that does something in the state
// as it is falls due. The ticks that change nothing before it are passed over: nothing
// changes the state until then.
std::optional<Moment> NextDoing(TickScheduler& timers, std::int64_t beforeMs, std::int64_t nowMs,
                                const ChangesNothing& changesNothing) {
    std::array<bool, TimerCount> idle{};
    std::optional<std::int64_t> next;
    for (int id = 0; id < TimerCount; ++id) {
        const std::optional<std::int64_t> due = timers.DueMs(id);
        if (!due) {
            continue;
        }
        idle[std::size_t(id)] = changesNothing(id);
        if (*due < beforeMs && !idle[std::size_t(id)]) {
            next = std::min(next.value_or(*due), *due);
        }
    }
    if (!next) {
        return std::nullopt;
    }
    Moment moment{*next, false};
    for (int id = 0; id < TimerCount; ++id) {
        if (idle[std::size_t(id)]) {
            timers.PassOver(id, *next - 1);
        } else if (timers.DueMs(id) == next && *next + timers.PeriodMs(id) <= nowMs) {
            moment.late = true;
        }
    }
    return moment;
}

} // namespace

void RunPass(TickScheduler& timers, std::int64_t atMs, const ChangesNothing& changesNothing,
             const TickHandler& tick) {
    for (int id = 0; id < TimerCount; ++id) {
        const std::optional<std::int64_t> due = timers.DueMs(id);
        if (!due || *due > atMs) {
            continue; // not due, or already taken by a nested pass
        }
        const bool idle = changesNothing(id);
        // Taken or not, it goes on on its own grid: timers started together stay
        // together, however late the wake-ups come.
        timers.PassOver(id, atMs);
        if (!idle) {
            tick(id);
        }
    }
}

void CatchUp(TickScheduler& timers, std::int64_t beforeMs, std::int64_t nowMs,
             const ChangesNothing& changesNothing, const TickHandler& tick) {
    for (;;) {
        const std::optional<Moment> moment = NextDoing(timers, beforeMs, nowMs, changesNothing);
        if (!moment) {
            break;
        }
        if (moment->late) {
            return;
        }
        RunPass(timers, moment->atMs, changesNothing, tick);
    }
    // Nothing has changed since the last of them: each of these would have changed
    // nothing when it fell due.
    for (int id = 0; id < TimerCount; ++id) {
        if (changesNothing(id)) {
            timers.PassOver(id, beforeMs - 1);
        }
    }
}

std::optional<std::int64_t> WakeUpMs(const TickScheduler& timers, const GameState& state,
                                     const RandomSource& random, std::int64_t nowMs,
                                     const ChangesNothingIn& changesNothing) {
    TickScheduler ahead = timers;
    GameState played = state;
    LookAheadHost host(random);
    const ChangesNothing inPlayed = [&](int id) { return changesNothing(played, id); };
    // The timers whose tick has done something in the passes played so far.
    std::array<bool, TimerCount> done{};
    std::optional<std::int64_t> firstDoing;
    // Each pass delivers a tick of a timer not yet done: at most one per timer.
    for (;;) {
        const std::optional<Moment> moment =
            NextDoing(ahead, std::numeric_limits<std::int64_t>::max(), nowMs, inPlayed);
        if (!moment) {
            return firstDoing; // only an outside event can change anything from here
        }
        const std::int64_t at = std::max(moment->atMs, nowMs);
        for (int id = 0; id < TimerCount; ++id) {
            const std::optional<std::int64_t> due = ahead.DueMs(id);
            if (done[std::size_t(id)] && due && *due <= at && !inPlayed(id)) {
                return firstDoing; // it would have a second tick waiting
            }
        }
        firstDoing = firstDoing.value_or(at);
        RunPass(ahead, at, inPlayed, [&](int id) {
            done[std::size_t(id)] = true;
            OnTick(played, host, id);
        });
        if (host.Showed()) {
            return at;
        }
    }
}

LookAheadTimers::LookAheadTimers(Waker& waker, ChangesNothing changesNothing, TickHandler deliver,
                                 LookAhead lookAhead)
    : waker_(waker), changesNothing_(std::move(changesNothing)), deliver_(std::move(deliver)),
      lookAhead_(std::move(lookAhead)) {}

void LookAheadTimers::Start(int id, int periodMs) {
    scheduler_.Start(id, periodMs, waker_.NowMs());
    if (waking_ == 0) {
        Aim();
    }
}

void LookAheadTimers::Stop(int id) {
    scheduler_.Stop(id);
    if (waking_ == 0) {
        Aim();
    }
}

void LookAheadTimers::CatchUpBefore(std::optional<std::int64_t> aimedAtMs, std::int64_t nowMs) {
    // Those due at the moment the wake-up is aimed at belong to its pass, after what
    // comes now.
    ++waking_;
    quarvel::CatchUp(scheduler_, std::min(aimedAtMs.value_or(nowMs), nowMs), nowMs, changesNothing_,
                     deliver_);
    --waking_;
}

void LookAheadTimers::CatchUp() {
    CatchUpBefore(aimedAtMs_, waker_.NowMs());
}

void LookAheadTimers::Wake() {
    // This wake-up is spent: whatever is aimed from here on is a new one, which a
    // nested event loop inside a tick (a modal notice) can deliver.
    const std::optional<std::int64_t> aimedAt = aimedAtMs_;
    aimedAtMs_.reset();
    const std::int64_t now = waker_.NowMs();
    CatchUpBefore(aimedAt, now);
    ++waking_;
    RunPass(scheduler_, now, changesNothing_, deliver_);
    --waking_;
    Aim();
}

void LookAheadTimers::Aim() {
    const std::optional<std::int64_t> next = lookAhead_(scheduler_, waker_.NowMs());
    if (next && next == aimedAtMs_) {
        return; // the wake-up asked for is still to come
    }
    aimedAtMs_ = next;
    waker_.WakeAt(next);
}

} // namespace quarvel
