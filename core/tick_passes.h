// Passes of the window timers, and which of their ticks can wait. Most ticks change
// only the game's own state (a drop falling without touching or leaving, a new drop,
// the clock, a held arrow's step): nothing shows it until a later tick composes a
// frame or calls on the host. Delivered just before that later one, each in the pass
// it would have had, such a tick leaves the game in the same states, making the same
// calls at the same moments, as had the process woken for it: so it need not wake.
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

// Every pass due before `beforeMs`, each at the moment its first tick that does
// something falls due; the ticks that change nothing meanwhile pass over in between.
void RunPassesBefore(TickScheduler& timers, std::int64_t beforeMs,
                     const ChangesNothing& changesNothing, const std::function<void(int id)>& tick);

// What a wake-up or an outside event (a key) at `nowMs` does first: the ticks that
// waited for the wake-up aimed at `aimedAtMs` (those due before it and before
// `nowMs`) are delivered, each in its own pass, and those due before `nowMs` that
// would change nothing pass over. A tick due at `nowMs` itself is judged as it is
// taken, after whatever comes now.
void CatchUp(TickScheduler& timers, std::optional<std::int64_t> aimedAtMs, std::int64_t nowMs,
             const ChangesNothing& changesNothing, const std::function<void(int id)>& tick);

// Whether a tick of `id` would change nothing for the game in `state`.
using ChangesNothingIn = std::function<bool(const GameState& state, int id)>;

// When the first pass from `nowMs` on falls due whose ticks, played forward from
// `state` and `random`, call on the host for anything but a random number: the moment
// to wake at. The ticks before it only change the state. A pass due before `nowMs`
// counts as due at `nowMs`. After `MaxLookAheadPasses` passes that show nothing the
// last one's moment is answered; none while no tick within `LookAheadHorizonMs` would
// do anything.
inline constexpr int MaxLookAheadPasses = 32;
inline constexpr std::int64_t LookAheadHorizonMs = 3'600'000;
std::optional<std::int64_t> FirstShowingPassMs(const TickScheduler& timers, const GameState& state,
                                               const RandomSource& random, std::int64_t nowMs,
                                               const ChangesNothingIn& changesNothing);

} // namespace quarvel
