// A GameHost with a virtual millisecond clock and window timers that behave like
// the platform's: periods below 10 ms are raised to 10 ms, a start restarts the
// period, at most one tick is pending per timer, and timers due at the same moment
// are dispatched in id order. Whole games run on it deterministically from a seed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/controller.h"
#include "core/game_host.h"
#include "core/game_state.h"
#include "core/random.h"

namespace quarvel::testing {

class VirtualClock final : public GameHost {
public:
    static constexpr int TimerFloorMs = 10;

    struct Timer {
        bool active = false;
        int periodMs = 0;
        std::int64_t dueMs = 0;
    };

    VirtualClock(GameState& state, std::uint32_t seed) : state_(state) { random_.Seed(seed); }

    // Advances the clock by `ms`, one millisecond at a time, dispatching every tick
    // that falls due. `afterTick` runs after each tick, nested ones included.
    void Run(std::int64_t ms) {
        for (std::int64_t i = 0; i < ms; ++i) {
            ++nowMs_;
            DispatchDue();
        }
    }

    // Runs until `done` holds after a tick, or `limitMs` have passed; true if it held.
    bool RunUntil(const std::function<bool()>& done, std::int64_t limitMs) {
        for (std::int64_t i = 0; i < limitMs; ++i) {
            ++nowMs_;
            DispatchDue();
            if (done()) {
                return true;
            }
        }
        return false;
    }

    // Keys reach the game only while no notice is open; the notice takes them.
    void Press(int key) {
        if (noticeOpen_) {
            ++keysTakenByNotice;
            return;
        }
        OnKeyDown(state_, *this, key);
        CheckInvariants();
    }
    void Release(int key) {
        if (noticeOpen_) {
            ++keysTakenByNotice;
            return;
        }
        OnKeyUp(state_, *this, key);
        CheckInvariants();
    }

    std::int64_t NowMs() const { return nowMs_; }
    const Timer& TimerState(int id) const { return timers_.at(static_cast<std::size_t>(id)); }
    bool NoticeOpen() const { return noticeOpen_; }

    // What the player does while the notice is open; by default it reads the notice
    // for a while and dismisses it.
    std::function<void(VirtualClock&)> whileNoticeOpen = [](VirtualClock& clock) {
        clock.Run(500);
    };
    std::function<void()> afterTick;

    std::vector<std::int32_t> savedBest;
    int notices = 0;
    int composes = 0;
    int refreshes = 0;
    int randomDraws = 0;
    int keysTakenByNotice = 0;
    bool overlayShown = false;

    void StartTimer(int id, int periodMs) override {
        Timer& timer = timers_.at(static_cast<std::size_t>(id));
        timer.active = true;
        timer.periodMs = periodMs < TimerFloorMs ? TimerFloorMs : periodMs;
        timer.dueMs = nowMs_ + timer.periodMs;
    }
    void StopTimer(int id) override { timers_.at(static_cast<std::size_t>(id)).active = false; }
    void ComposeFrame() override { ++composes; }
    void RefreshStatus() override { ++refreshes; }
    void ShowPauseOverlay() override { overlayShown = true; }
    void HidePauseOverlay() override { overlayShown = false; }
    void SaveBest(std::int32_t value) override { savedBest.push_back(value); }
    void ShowDeathNotice() override {
        ++notices;
        noticeOpen_ = true;
        whileNoticeOpen(*this);
        noticeOpen_ = false;
    }
    int Random() override {
        ++randomDraws;
        return random_.Next();
    }

private:
    void DispatchDue() {
        for (int id = 0; id < TimerCount; ++id) {
            Timer& timer = timers_[static_cast<std::size_t>(id)];
            if (!timer.active || timer.dueMs > nowMs_) {
                continue;
            }
            timer.dueMs = nowMs_ + timer.periodMs;
            OnTick(state_, *this, id);
            CheckInvariants();
        }
    }

    void CheckInvariants() {
        if (afterTick) {
            afterTick();
        }
    }

    GameState& state_;
    RandomSource random_;
    std::array<Timer, TimerCount> timers_{};
    std::int64_t nowMs_ = 0;
    bool noticeOpen_ = false;
};

} // namespace quarvel::testing
