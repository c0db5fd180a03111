#include "core/tick_passes.h"

#include <algorithm>
#include <limits>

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
    void SaveBest(std::int32_t /*value*/) override { showed_ = true; }
    void ShowDeathNotice() override { showed_ = true; }
    int Random() override { return random_.Next(); }

private:
    RandomSource random_;
    bool showed_ = false;
};

// The earliest moment before `beforeMs` at which a tick that does something falls
// due; the ticks that change nothing before it are passed over up to it, as nothing
// changes the state before it does.
std::optional<std::int64_t> NextDoingTickMs(TickScheduler& timers, std::int64_t beforeMs,
                                            const ChangesNothing& changesNothing) {
    std::optional<std::int64_t> next;
    for (int id = 0; id < TimerCount; ++id) {
        const std::optional<std::int64_t> due = timers.DueMs(id);
        if (due && *due < beforeMs && (!next || *due < *next) && !changesNothing(id)) {
            next = due;
        }
    }
    const std::int64_t passedUpTo = next.value_or(beforeMs) - 1;
    for (int id = 0; id < TimerCount; ++id) {
        if (changesNothing(id)) {
            timers.PassOver(id, passedUpTo);
        }
    }
    return next;
}

} // namespace

void RunPass(TickScheduler& timers, std::int64_t atMs, const ChangesNothing& changesNothing,
             const std::function<void(int id)>& tick) {
    for (int id = 0; id < TimerCount; ++id) {
        const std::optional<std::int64_t> due = timers.DueMs(id);
        if (!due || *due > atMs) {
            continue; // not due, or already taken by a nested pass
        }
        if (changesNothing(id)) {
            timers.PassOver(id, atMs);
        } else if (timers.TakeDue(atMs, id) == id) {
            tick(id);
        }
    }
}

void RunPassesBefore(TickScheduler& timers, std::int64_t beforeMs,
                     const ChangesNothing& changesNothing,
                     const std::function<void(int id)>& tick) {
    while (const std::optional<std::int64_t> at =
               NextDoingTickMs(timers, beforeMs, changesNothing)) {
        RunPass(timers, *at, changesNothing, tick);
    }
}

void CatchUp(TickScheduler& timers, std::optional<std::int64_t> aimedAtMs, std::int64_t nowMs,
             const ChangesNothing& changesNothing, const std::function<void(int id)>& tick) {
    if (aimedAtMs) {
        RunPassesBefore(timers, std::min(*aimedAtMs, nowMs), changesNothing, tick);
    }
    // Nothing has changed since the last of them, so each of these would have changed
    // nothing when it fell due.
    for (int id = 0; id < TimerCount; ++id) {
        if (changesNothing(id)) {
            timers.PassOver(id, nowMs - 1);
        }
    }
}

std::optional<std::int64_t> FirstShowingPassMs(const TickScheduler& timers, const GameState& state,
                                               const RandomSource& random, std::int64_t nowMs,
                                               const ChangesNothingIn& changesNothing) {
    TickScheduler ahead = timers;
    GameState played = state;
    LookAheadHost host(random);
    const ChangesNothing changesNothingNow = [&](int id) { return changesNothing(played, id); };
    // Far beyond any timer's period, and far from the clock's end.
    const std::int64_t horizonMs = nowMs + LookAheadHorizonMs;
    std::optional<std::int64_t> last;
    for (int pass = 0; pass < MaxLookAheadPasses; ++pass) {
        const std::optional<std::int64_t> at = NextDoingTickMs(ahead, horizonMs, changesNothingNow);
        if (!at) {
            break;
        }
        last = std::max(*at, nowMs);
        RunPass(ahead, *at, changesNothingNow, [&](int id) { OnTick(played, host, id); });
        if (host.Showed()) {
            break;
        }
    }
    return last;
}

} // namespace quarvel
