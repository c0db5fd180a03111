// Where a pointer on the page goes (a finger, a pen, the mouse's main button): held on
// either half of the field it is that side's arrow key held, and a short tap is Space.
// The rules get the same presses and releases as from the keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarvel {

enum class FieldSide { Left, Right };

// The half of the field that a point `x` field pixels right of its left edge is over;
// points beside the field count for the half they are beside.
FieldSide SideOf(double x);

// A touch lifted sooner than this, having walked nowhere, is a tap: a press held this
// long begins to walk. Shorter, and slow taps would walk; longer, and every walk
// would begin late.
inline constexpr std::int64_t TapMs = 120;

struct KeyChange {
    int key = 0;
    bool down = false;
};

// What the rules get from one pointer event: at most two key changes, in order.
struct TouchOutcome {
    std::array<KeyChange, 2> changes{};
    std::size_t count = 0;
    bool taken = false; // the browser does nothing else with it (no scrolling, no selection)

    void Add(int key, bool down) { changes[count++] = KeyChange{key, down}; }
};

class TouchRouter {
public:
    TouchOutcome Down(int pointer, FieldSide side, std::int64_t nowMs, bool noticeOpen);
    TouchOutcome Move(int pointer, FieldSide side);
    TouchOutcome Up(int pointer, std::int64_t nowMs);
    // The browser ended the touch: a walk ends, and it is no tap.
    TouchOutcome Cancel(int pointer);

    // Begins the walk of every touch held TapMs by `nowMs`.
    TouchOutcome Wake(std::int64_t nowMs);
    // When Wake has a walk to begin next, if ever.
    std::optional<std::int64_t> NextWakeMs() const;

    // A hit opened the notice and the rules let go of both arrows: the touches that
    // are down belong to it from now on, as every touch does while it is open.
    void NoticeOpened();

private:
    struct Touch {
        int pointer = 0;
        FieldSide side = FieldSide::Left;
        std::int64_t downMs = 0;
        bool walking = false;
        bool notices = false; // the notice's: it walks nowhere and taps nothing
    };

    std::vector<Touch>::iterator Find(int pointer);
    void BeginWalk(Touch& touch, TouchOutcome& outcome);
    void EndWalk(const Touch& touch, TouchOutcome& outcome);

    std::vector<Touch> touches_;
    std::array<int, 2> walkers_{}; // walking touches on each side
};

} // namespace quarvel
