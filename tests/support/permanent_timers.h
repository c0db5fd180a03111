// The timers that run from the set-up on, whatever the phase: in the order they start,
// with the period each asks for and the one it runs at, raised to the 10 ms floor. The
// one expectation of the rules', the set-up's and the windows' tests.
#pragma once

#include <array>
#include <vector>

#include "core/game_state.h"

#include "support/recording_host.h"

namespace quarvel::testing {

struct PermanentTimer {
    int id;
    int requestedMs;
    int runsMs;
};

inline constexpr std::array<PermanentTimer, 4> PermanentTimers = {{
    {FrameTimer, 100, 100},
    {LeftTimer, 1, 10},
    {RightTimer, 1, 10},
    {RenderTimer, 1, 10},
}};

inline bool IsPermanent(int id) {
    for (const PermanentTimer& timer : PermanentTimers) {
        if (timer.id == id) {
            return true;
        }
    }
    return false;
}

// Their starts, as a recording host sees them.
inline std::vector<Call> PermanentTimerStarts() {
    std::vector<Call> calls;
    for (const PermanentTimer& timer : PermanentTimers) {
        calls.push_back(StartTimerCall(timer.id, timer.requestedMs));
    }
    return calls;
}

} // namespace quarvel::testing
