// Passes of the window timers, and which moment a window need wake at. Most ticks
// change only the game's own state (a drop falling without touching or leaving, a new
// drop, the clock, a held arrow's step): nothing shows it until a later tick composes
// a frame or calls on the host. Such a tick may come late, as any late timer's tick
// may: it is delivered in the pass of the next tick that shows something, once, and
// its timer goes on one period from then. So after a few passes the timers tick
// together and the window wakes once for them.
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

// One pass of the timers at `atMs`, as a wake-up at that moment runs it: in id order,
// each tick due by then is passed over on its own grid when `changesNothing` says so
// (judged after the ticks before it), or else taken (its next one period after
// `atMs`) and handed to `tick`. A tick that a nested pass inside `tick` has taken is
// not handed on again.
void RunPass(TickScheduler& timers, std::int64_t atMs, const ChangesNothing& changesNothing,
             const std::function<void(int id)>& tick);

// Passes over, on their own grids, the ticks due before `beforeMs` that would change
// nothing: as a wake-up or an outside event then does, nothing having changed since
// the last of them. A tick due from `beforeMs` on is judged as it is taken.
void PassOverIdle(TickScheduler& timers, std::int64_t beforeMs,
                  const ChangesNothing& changesNothing);

// Whether a tick of `id` would change nothing for the game in `state`.
using ChangesNothingIn = std::function<bool(const GameState& state, int id)>;

// The moment to wake at from `nowMs` on: the first at which a pass, played forward
// from `state` and `random`, calls on the host for anything but a random number; the
// ticks due before it show nothing, on time or in that pass. But no tick waits for
// it while its timer would fall due again first (it would lose a tick), nor for more
// than `MaxLookAheadPasses` moments: then the first tick that does anything is woken
// for, in time. A tick due before `nowMs` counts as due at `nowMs`. None while no
// tick would do anything.
inline constexpr int MaxLookAheadPasses = 32;
std::optional<std::int64_t> WakeUpMs(const TickScheduler& timers, const GameState& state,
                                     const RandomSource& random, std::int64_t nowMs,
                                     const ChangesNothingIn& changesNothing);

} // namespace quarvel
