// The operations the game rules call on the rest of the system. The rules reach
// timers, the screen, the best-score file, the notice and randomness only through here.
#pragma once

#include <cstdint>

namespace quarvel {

class GameHost {
public:
    virtual ~GameHost() = default;

    // Starts timer `id` afresh: the first tick comes one full period later.
    virtual void StartTimer(int id, int periodMs) = 0;
    // Stopping a timer that is not running does nothing.
    virtual void StopTimer(int id) = 0;
    virtual void ComposeFrame() = 0;
    virtual void RefreshStatus() = 0;
    virtual void ShowPauseOverlay() = 0;
    virtual void HidePauseOverlay() = 0;
    // Stores the best score and gives the game's best from then on: `value`, or a
    // higher one that another copy of the game has stored meanwhile.
    virtual std::int32_t SaveBest(std::int32_t value) = 0;
    // A modal notice returns when the player has dismissed it. One that cannot block
    // (the browser's) returns at once: its front end ticks with OnTickUntilNotice,
    // whose fall pass stops right after this call, and resumes the pass with
    // ResumeFallStep when the notice closes.
    virtual void ShowDeathNotice() = 0;
    // The next value of the seeded generator, 0..32767.
    virtual int Random() = 0;
};

} // namespace quarvel
