// The window timers as a front end runs them when it wakes only for what can be seen.
// Most ticks change only the game's own state (a drop falling without touching or
// leaving, a new drop, the clock, a held arrow's step): nothing shows it until a later
// tick composes a frame or calls on the host. Such a tick is not woken for. It is
// delivered when the window next wakes, or before the next outside event (a key),
// in the pass it would have had: before every tick that fell due after it, its timer
// going on from the moment it fell due. So the rules make the same calls, at the same
// moments, as with a wake-up at every tick, and the window wakes once for them all.
//
// A wake-up that itself comes late (a busy or hidden window) keeps the platform's
// rule for late timers: a timer a whole period late ticks once, in id order with the
// others due, and does not make up for the ticks it missed. Every timer goes on on its
// own grid, so that timers started together stay together.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/game_state.h"
#include "core/random.h"
#include "core/tick_scheduler.h"

namespace quarvel {

// Whether a tick of timer `id` delivered now would change nothing at all.
using ChangesNothing = std::function<bool(int id)>;
using TickHandler = std::function<void(int id)>;

// One pass of the timers at `atMs`: in id order, each tick due by then is passed over
// when `changesNothing` says so (judged after the ticks before it), or else handed to
// `tick`, once however late it is; either way its timer's next tick falls due on the
// timer's own grid, the first moment after `atMs`. A tick that a nested pass inside
// `tick` has taken is not handed on again.
void RunPass(TickScheduler& timers, std::int64_t atMs, const ChangesNothing& changesNothing,
             const TickHandler& tick);

// The passes of the moments before `beforeMs` at which a tick that does something
// falls due, each as on time (RunPass at that moment); the ticks that change nothing
// in between are passed over on their grids. Stops at a tick that is late by a whole
// period at `nowMs`: that one and those after it are late, and the pass at `nowMs`
// takes them as late.
void CatchUp(TickScheduler& timers, std::int64_t beforeMs, std::int64_t nowMs,
             const ChangesNothing& changesNothing, const TickHandler& tick);

// Whether a tick of `id` would change nothing for the game in `state`.
using ChangesNothingIn = std::function<bool(const GameState& state, int id)>;

// The moment to wake at from `nowMs` on: the first at which a pass, played forward
// from `state` and `random` with the passes before it caught up, calls on the host for
// anything but a random number. But no tick waits while its timer would fall due again
// first: then the first tick that does anything is woken for, in time. A tick due
// before `nowMs` counts as due at `nowMs`. None while no tick would do anything.
std::optional<std::int64_t> WakeUpMs(const TickScheduler& timers, const GameState& state,
                                     const RandomSource& random, std::int64_t nowMs,
                                     const ChangesNothingIn& changesNothing);

// The eight timers of a window, kept by one scheduler and woken by one wake-up of the
// platform's, aimed by a look-ahead (WakeUpMs) at the next tick that shows something.
class LookAheadTimers {
public:
    // The platform's clock and its one wake-up.
    class Waker {
    public:
        virtual ~Waker() = default;
        // Milliseconds on a steady clock.
        virtual std::int64_t NowMs() = 0;
        // Calls Wake() once at `atMs` (at once if that has passed), in place of any
        // earlier request; none: no wake-up.
        virtual void WakeAt(std::optional<std::int64_t> atMs) = 0;
    };

    // When, from a moment on, the timers' first pass falls due that shows something.
    using LookAhead =
        std::function<std::optional<std::int64_t>(const TickScheduler&, std::int64_t nowMs)>;

    // `changesNothing(id)` tells whether a tick of `id` delivered now would change
    // nothing, `deliver` runs a tick and `lookAhead` tells which moment to wake at.
    LookAheadTimers(Waker& waker, ChangesNothing changesNothing, TickHandler deliver,
                    LookAhead lookAhead);

    // As the window timers do: a start restarts the period, a period below the floor
    // is raised to it, a stop ends the ticks; stopping a stopped timer or an unknown id
    // does nothing. Outside a wake-up, the wake-up is aimed again.
    void Start(int id, int periodMs);
    void Stop(int id);

    const TickScheduler& Scheduler() const { return scheduler_; }

    // The platform's wake-up: the ticks that waited for it come in their own passes,
    // then every tick due now, in id order; then the next wake-up is aimed. A tick
    // taken here is never delivered twice, also when `deliver` runs a nested event
    // loop that wakes the timers. A wake-up that finds nothing due only aims again.
    void Wake();

    // Call before anything outside the ticks changes what a tick would do or calls on
    // the host (a key, a click, a size event, a palette): the ticks due before it come
    // first, in their own passes.
    void CatchUp();
    // Call after such a change, or before a nested event loop inside a tick: the
    // wake-up is aimed at the next tick that shows something, none while there is none.
    void Aim();

private:
    // The ticks that waited for the wake-up, those due before it and before `nowMs`.
    void CatchUpBefore(std::optional<std::int64_t> aimedAtMs, std::int64_t nowMs);

    Waker& waker_;
    ChangesNothing changesNothing_;
    TickHandler deliver_;
    LookAhead lookAhead_;
    TickScheduler scheduler_;
    // Where the pending wake-up is aimed; none once it has come.
    std::optional<std::int64_t> aimedAtMs_;
    int waking_ = 0; // wake-ups running, nested ones included
};

} // namespace quarvel
