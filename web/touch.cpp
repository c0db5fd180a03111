// A side's arrow is pressed when its first walking touch begins and released when its
// last one ends, so two fingers on one side are one key held and a finger on each
// side is both keys held, as with the keyboard.
#include "web/touch.h"

#include <algorithm>

#include "core/game_state.h"
#include "field/layout.h"

namespace quarvel {
namespace {

int ArrowOf(FieldSide side) {
    return side == FieldSide::Left ? KeyLeft : KeyRight;
}

std::size_t IndexOf(FieldSide side) {
    return side == FieldSide::Left ? 0 : 1;
}

} // namespace

FieldSide SideOf(double x) {
    return x < FieldWidth / 2.0 ? FieldSide::Left : FieldSide::Right;
}

std::vector<TouchRouter::Touch>::iterator TouchRouter::Find(int pointer) {
    return std::find_if(touches_.begin(), touches_.end(),
                        [pointer](const Touch& touch) { return touch.pointer == pointer; });
}

void TouchRouter::BeginWalk(Touch& touch, TouchOutcome& outcome) {
    touch.walking = true;
    if (walkers_[IndexOf(touch.side)]++ == 0) {
        outcome.Add(ArrowOf(touch.side), true);
    }
}

void TouchRouter::EndWalk(const Touch& touch, TouchOutcome& outcome) {
    if (touch.walking && --walkers_[IndexOf(touch.side)] == 0) {
        outcome.Add(ArrowOf(touch.side), false);
    }
}

TouchOutcome TouchRouter::Down(int pointer, FieldSide side, std::int64_t nowMs, bool noticeOpen) {
    // A pointer that is down already lost its release somewhere: it starts afresh.
    TouchOutcome outcome = Cancel(pointer);
    touches_.push_back(Touch{pointer, side, nowMs, false, noticeOpen});
    outcome.taken = !noticeOpen;
    return outcome;
}

TouchOutcome TouchRouter::Move(int pointer, FieldSide side) {
    TouchOutcome outcome;
    const auto touch = Find(pointer);
    if (touch == touches_.end() || touch->notices) {
        return outcome;
    }
    outcome.taken = true;
    if (touch->side == side) {
        return outcome;
    }
    // A slide across the middle walks the other way at once, whether or not it walked.
    EndWalk(*touch, outcome);
    touch->side = side;
    BeginWalk(*touch, outcome);
    return outcome;
}

TouchOutcome TouchRouter::Up(int pointer, std::int64_t nowMs) {
    TouchOutcome outcome;
    const auto touch = Find(pointer);
    if (touch == touches_.end()) {
        return outcome;
    }
    if (!touch->notices) {
        outcome.taken = true;
        if (touch->walking) {
            EndWalk(*touch, outcome);
        } else if (nowMs - touch->downMs < TapMs) {
            outcome.Add(KeySpace, true);
            outcome.Add(KeySpace, false);
        }
    }
    touches_.erase(touch);
    return outcome;
}

TouchOutcome TouchRouter::Cancel(int pointer) {
    TouchOutcome outcome;
    const auto touch = Find(pointer);
    if (touch == touches_.end()) {
        return outcome;
    }
    outcome.taken = !touch->notices;
    EndWalk(*touch, outcome); // the notice's touches walk nowhere
    touches_.erase(touch);
    return outcome;
}

TouchOutcome TouchRouter::Wake(std::int64_t nowMs) {
    TouchOutcome outcome;
    for (Touch& touch : touches_) {
        if (!touch.notices && !touch.walking && nowMs - touch.downMs >= TapMs) {
            BeginWalk(touch, outcome);
        }
    }
    return outcome;
}

std::optional<std::int64_t> TouchRouter::NextWakeMs() const {
    std::optional<std::int64_t> next;
    for (const Touch& touch : touches_) {
        if (!touch.notices && !touch.walking) {
            next = std::min(next.value_or(touch.downMs + TapMs), touch.downMs + TapMs);
        }
    }
    return next;
}

void TouchRouter::NoticeOpened() {
    for (Touch& touch : touches_) {
        touch.notices = true;
        touch.walking = false;
    }
    walkers_ = {};
}

} // namespace quarvel
