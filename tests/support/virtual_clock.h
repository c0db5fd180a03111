// A GameHost with a virtual millisecond clock whose timers follow the shared tick
// scheduler: periods below 10 ms run at 10 ms, a start restarts the period, at most
// one tick is pending per timer, and timers due at the same moment tick in id
// order. Whole games run on it deterministically from a seed, with the notice either
// modal (the desktop's) or resumed after it closes (the browser's).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/controller.h"
#include "core/drops.h"
#include "core/game_host.h"
#include "core/game_state.h"
#include "core/random.h"
#include "core/tick_scheduler.h"

#include "support/recording_host.h"

namespace quarvel::testing {

enum class NoticeKind { Modal, Resumed };

class VirtualClock final : public GameHost {
public:
    VirtualClock(GameState& state, std::uint32_t seed, NoticeKind notice = NoticeKind::Modal)
        : state_(state), notice_(notice) {
        random_.Seed(seed);
    }

    // Advances the clock by `ms`, one millisecond at a time, dispatching every tick
    // that falls due.
    void Run(std::int64_t ms) {
        for (std::int64_t i = 0; i < ms; ++i) {
            ++nowMs_;
            DispatchDue();
        }
    }

    // Runs until `done` holds after a millisecond, or `limitMs` have passed; true if it held.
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
        if (!noticeOpen_) {
            OnKeyDown(state_, *this, key);
            RunAfterTick();
        }
    }
    void Release(int key) {
        if (!noticeOpen_) {
            OnKeyUp(state_, *this, key);
            RunAfterTick();
        }
    }

    std::int64_t NowMs() const { return nowMs_; }
    const TickScheduler& Timers() const { return timers_; }
    bool NoticeOpen() const { return noticeOpen_; }

    // What the player does while the notice is open; by default they read it for a
    // while and dismiss it.
    std::function<void(VirtualClock&)> whileNoticeOpen = [](VirtualClock& clock) {
        clock.Run(500);
    };
    // Runs after every tick and key, those during the notice included.
    std::function<void()> afterTick;
    // When set, every host call is appended to it in order.
    std::vector<Call>* calls = nullptr;

    std::vector<std::int32_t> savedBest;
    int notices = 0;
    int composes = 0;
    int refreshes = 0;
    int randomDraws = 0;
    bool overlayShown = false;

    void StartTimer(int id, int periodMs) override {
        Log(StartTimerCall(id, periodMs));
        timers_.Start(id, periodMs, nowMs_);
    }
    void StopTimer(int id) override {
        Log(StopTimerCall(id));
        timers_.Stop(id);
    }
    void ComposeFrame() override {
        Log(ComposeFrameCall);
        ++composes;
    }
    void RefreshStatus() override {
        Log(RefreshStatusCall);
        ++refreshes;
    }
    void ShowPauseOverlay() override {
        Log(ShowPauseOverlayCall);
        overlayShown = true;
    }
    void HidePauseOverlay() override {
        Log(HidePauseOverlayCall);
        overlayShown = false;
    }
    std::int32_t SaveBest(std::int32_t value) override {
        Log(SaveBestCall(value));
        savedBest.push_back(value);
        return value;
    }
    void ShowDeathNotice() override {
        Log(ShowDeathNoticeCall);
        ++notices;
        if (notice_ == NoticeKind::Modal) {
            HoldNoticeOpen();
        }
    }
    int Random() override {
        Log(RandomCall);
        ++randomDraws;
        return random_.Next();
    }

private:
    void DispatchDue() {
        for (int id = timers_.TakeDue(nowMs_); id >= 0; id = timers_.TakeDue(nowMs_, id + 1)) {
            if (notice_ == NoticeKind::Modal) {
                OnTick(state_, *this, id);
            } else {
                // The stopped pass resumes once the notice closes, before any later timer.
                std::optional<std::size_t> stopped = OnTickUntilNotice(state_, *this, id);
                while (stopped) {
                    HoldNoticeOpen();
                    stopped = ResumeFallStep(state_, *this, *stopped);
                }
            }
            RunAfterTick();
        }
    }

    void HoldNoticeOpen() {
        noticeOpen_ = true;
        whileNoticeOpen(*this);
        noticeOpen_ = false;
    }

    void RunAfterTick() {
        if (afterTick) {
            afterTick();
        }
    }

    void Log(const Call& call) {
        if (calls != nullptr) {
            calls->push_back(call);
        }
    }

    GameState& state_;
    NoticeKind notice_;
    RandomSource random_;
    TickScheduler timers_;
    std::int64_t nowMs_ = 0;
    bool noticeOpen_ = false;
};

} // namespace quarvel::testing
