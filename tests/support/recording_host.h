// A GameHost that records every call with its arguments, in order, and answers
// Random() from a script, so a test can state the exact sequence of operations.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/game_host.h"

namespace quarvel::testing {

// Keeps a log of the calls made on a game host, each as an operation name and up to two integers,
// which a test compares whole with the list it expects. The recorder builds its entries with the
// same helper functions and constants that tests use for expectations, so both sides agree on
// names and argument order. Two hooks let a test look at state in the middle of a call, and
// scripted numbers stand in for chance.
struct Call {
    std::string op;
    // Operations with fewer arguments leave zeros here, so a refresh is logged as RefreshStatus(0,
    // 0).
    int first = 0;
    int second = 0;

    // Lets EXPECT_EQ compare whole vectors of calls.
    friend bool operator==(const Call& a, const Call& b) {
        return a.op == b.op && a.first == b.first && a.second == b.second;
    }
    friend std::ostream& operator<<(std::ostream& out, const Call& call) {
        return out << call.op << "(" << call.first << ", " << call.second << ")";
    }
};

inline Call StartTimerCall(int id, int period) {
    return {"StartTimer", id, period};
}
inline Call StopTimerCall(int id) {
    return {"StopTimer", id, 0};
}
inline Call SaveBestCall(int value) {
    return {"SaveBest", value, 0};
}
inline const Call ComposeFrameCall{"ComposeFrame"};
inline const Call RefreshStatusCall{"RefreshStatus"};
inline const Call ShowPauseOverlayCall{"ShowPauseOverlay"};
inline const Call HidePauseOverlayCall{"HidePauseOverlay"};
inline const Call ShowDeathNoticeCall{"ShowDeathNotice"};
inline const Call RandomCall{"Random"};

class RecordingHost final : public GameHost {
public:
    std::vector<Call> calls;
    std::deque<int> randomValues;
    // What SaveBest answers, as a store that holds a higher best would; else the value.
    std::optional<std::int32_t> keptBest;
    // Runs inside ShowDeathNotice and RefreshStatus, to look at the state at that moment.
    std::function<void()> onNotice;
    std::function<void()> onRefresh;

    void StartTimer(int id, int periodMs) override {
        calls.push_back(StartTimerCall(id, periodMs));
    }
    void StopTimer(int id) override { calls.push_back(StopTimerCall(id)); }
    void ComposeFrame() override { calls.push_back(ComposeFrameCall); }
    void RefreshStatus() override {
        calls.push_back(RefreshStatusCall);
        if (onRefresh) {
            onRefresh();
        }
    }
    void ShowPauseOverlay() override { calls.push_back(ShowPauseOverlayCall); }
    void HidePauseOverlay() override { calls.push_back(HidePauseOverlayCall); }
    std::int32_t SaveBest(std::int32_t value) override {
        calls.push_back(SaveBestCall(value));
        return keptBest.value_or(value);
    }
    void ShowDeathNotice() override {
        calls.push_back(ShowDeathNoticeCall);
        if (onNotice) {
            onNotice();
        }
    }
    int Random() override {
        calls.push_back(RandomCall);
        if (randomValues.empty()) {
            return 0;
        }
        const int value = randomValues.front();
        randomValues.pop_front();
        return value;
    }
};

} // namespace quarvel::testing
