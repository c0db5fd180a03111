#include "core/tick_passes.h"

#include <algorithm>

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

// Whether the pass at `atMs` would show anything, played on copies.
bool PassShows(TickScheduler timers, GameState state, const RandomSource& random, std::int64_t atMs,
               const ChangesNothingIn& changesNothing) {
    LookAheadHost host(random);
    const ChangesNothing inState = [&](int id) { return changesNothing(state, id); };
    // As a wake-up aimed at this moment does: what was due before it and changes
    // nothing has passed; the rest is judged in the pass.
    PassOverIdle(timers, atMs, inState);
    RunPass(timers, atMs, inState, [&](int id) { OnTick(state, host, id); });
    return host.Showed();
}

} // namespace

void PassOverIdle(TickScheduler& timers, std::int64_t beforeMs,
                  const ChangesNothing& changesNothing) {
    for (int id = 0; id < TimerCount; ++id) {
        if (changesNothing(id)) {
            timers.PassOver(id, beforeMs - 1);
        }
    }
}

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

std::optional<std::int64_t> WakeUpMs(const TickScheduler& timers, const GameState& state,
                                     const RandomSource& random, std::int64_t nowMs,
                                     const ChangesNothingIn& changesNothing) {
    // Nothing is delivered before the wake-up, so the state stays as it is until then:
    // a timer whose tick would do something in it must not fall due a second time.
    std::optional<std::int64_t> firstDoing;
    std::optional<std::int64_t> limit;
    for (int id = 0; id < TimerCount; ++id) {
        const std::optional<std::int64_t> due = timers.DueMs(id);
        if (due && !changesNothing(state, id)) {
            const std::int64_t at = std::max(*due, nowMs);
            firstDoing = std::min(firstDoing.value_or(at), at);
            limit = std::min(limit.value_or(at + timers.PeriodMs(id)), at + timers.PeriodMs(id));
        }
    }
    if (!firstDoing) {
        return std::nullopt; // only an outside event can change anything
    }
    // The moments anything falls due, in order, each tried as the wake-up's.
    TickScheduler ahead = timers;
    for (int pass = 0; pass < MaxLookAheadPasses; ++pass) {
        const std::optional<std::int64_t> due = ahead.NextDueMs();
        const std::int64_t at = std::max(due.value_or(*limit), nowMs);
        if (at >= *limit) {
            break;
        }
        if (PassShows(timers, state, random, at, changesNothing)) {
            return at;
        }
        for (int id = 0; id < TimerCount; ++id) {
            ahead.PassOver(id, at);
        }
    }
    // Nothing shows before a tick would be lost: each comes in time.
    return firstDoing;
}

} // namespace quarvel
