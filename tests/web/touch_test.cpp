// What the rules hear from pointers: taps, holds on either half, slides, several
// fingers, and touches while the notice is open.
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "core/game_state.h"
#include "web/touch.h"

namespace quarvel {
namespace {

using Changes = std::vector<std::pair<int, bool>>;

// Each pair is a key and whether it goes down, so an expected list reads in the order the rules
// would hear the changes.
const std::pair<int, bool> LeftDown{KeyLeft, true}, LeftUp{KeyLeft, false};
const std::pair<int, bool> RightDown{KeyRight, true}, RightUp{KeyRight, false};
// A tap is both halves of a Space press in one outcome. The press must come first, since vectors
// compare element by element.
const Changes Tap = {{KeySpace, true}, {KeySpace, false}};

// Copies only the first `count` entries, as the slots beyond them are not part of the outcome. The
// vector can then be compared with == in one go.
Changes Of(const TouchOutcome& outcome) {
    Changes changes;
    for (std::size_t i = 0; i < outcome.count; ++i) {
        changes.emplace_back(outcome.changes[i].key, outcome.changes[i].down);
    }
    return changes;
}

constexpr FieldSide Left = FieldSide::Left;
constexpr FieldSide Right = FieldSide::Right;

// The middle belongs to the right half: 121.9 is Left and 122.0 is Right. Points off the field,
// such as -40 and 400, still get a side.
TEST(TouchRouter, TheFieldsMiddleDividesItsHalvesAndPointsBesideItCountForTheirSide) {
    for (const auto& [x, side] :
         {std::pair{-40.0, Left}, std::pair{0.0, Left}, std::pair{121.9, Left},
          std::pair{122.0, Right}, std::pair{243.5, Right}, std::pair{400.0, Right}}) {
        EXPECT_EQ(SideOf(x), side) << x;
    }
}

TEST(TouchRouter, ATouchLiftedBeforeItWalksIsSpaceOnEitherHalf) {
    struct Case {
        FieldSide side;
        std::int64_t heldMs;
        // What lifting the touch must report; the press itself reports nothing in any of these
        // cases.
        Changes up;
    };
    // TapMs - 1 is the longest hold that still taps. At exactly TapMs the tap is lost even though
    // no Wake call ever started a walk, so that touch reports nothing at all.
    for (const Case& c : {Case{Left, 0, Tap}, Case{Right, 60, Tap}, Case{Left, TapMs - 1, Tap},
                          // held for the tap's time, but the page was too busy to walk
                          Case{Right, TapMs, {}}}) {
        TouchRouter touches;
        const TouchOutcome down = touches.Down(1, c.side, 1000, false);
        EXPECT_EQ(Of(down), Changes{});
        EXPECT_TRUE(down.taken);
        const TouchOutcome up = touches.Up(1, 1000 + c.heldMs);
        EXPECT_EQ(Of(up), c.up) << c.heldMs;
        EXPECT_TRUE(up.taken);
        // A lifted touch must leave no wake-up behind, or the page would be woken for a finger
        // that is gone.
        EXPECT_EQ(touches.NextWakeMs(), std::nullopt);
    }
}

TEST(TouchRouter, ATouchHeldForTheTapsTimeWalksUntilItIsLiftedAndIsNoTap) {
    for (const FieldSide side : {Left, Right}) {
        const auto arrow = side == Left ? KeyLeft : KeyRight;
        TouchRouter touches;
        touches.Down(7, side, 500, false);
        EXPECT_EQ(touches.NextWakeMs(), 500 + TapMs);
        // The walk starts at the press time plus TapMs exactly, so a wake one millisecond early
        // changes nothing.
        EXPECT_EQ(Of(touches.Wake(500 + TapMs - 1)), Changes{});
        EXPECT_EQ(Of(touches.Wake(500 + TapMs)), (Changes{{arrow, true}}));
        // Once the arrow is down there is nothing left to time. A later wake, as at 900, must not
        // press it a second time.
        EXPECT_EQ(touches.NextWakeMs(), std::nullopt);
        EXPECT_EQ(Of(touches.Wake(900)), Changes{});
        EXPECT_EQ(Of(touches.Up(7, 2000)), (Changes{{arrow, false}}));
    }
}

// Crossing the middle starts the walk without waiting for TapMs, so the pending wake-up is
// dropped. A move within the same half changes nothing, whether or not the touch walks.
TEST(TouchRouter, ASlideAcrossTheMiddleTurnsTheWalkAtOnce) {
    TouchRouter touches;
    touches.Down(1, Left, 0, false);
    EXPECT_EQ(Of(touches.Move(1, Left)), Changes{});
    EXPECT_EQ(Of(touches.Move(1, Right)), Changes{RightDown}); // before its walk began
    EXPECT_EQ(touches.NextWakeMs(), std::nullopt);
    EXPECT_EQ(Of(touches.Move(1, Right)), Changes{});
    // The old arrow is released before the new one is pressed, so the rules do not hear both held
    // during a turn.
    EXPECT_EQ(Of(touches.Move(1, Left)), (Changes{RightUp, LeftDown}));
    EXPECT_EQ(Of(touches.Up(1, 50)), Changes{LeftUp}); // soon, but it walked: no tap
}

TEST(TouchRouter, TwoFingersAreBothArrowsHeldAndTwoOnOneSideAreOne) {
    TouchRouter touches;
    touches.Down(1, Left, 0, false);
    touches.Down(2, Right, 30, false);
    // With several touches waiting, the wake-up is for the earliest: TapMs for finger 1, then 30 +
    // TapMs for finger 2 once finger 1 walks.
    EXPECT_EQ(touches.NextWakeMs(), TapMs);
    EXPECT_EQ(Of(touches.Wake(TapMs)), Changes{LeftDown});
    EXPECT_EQ(touches.NextWakeMs(), 30 + TapMs);
    EXPECT_EQ(Of(touches.Wake(30 + TapMs)), Changes{RightDown});
    touches.Down(3, Left, 200, false);
    EXPECT_EQ(Of(touches.Wake(200 + TapMs)), Changes{}); // Left is held already
    // Finger 3 still walks on the left, so lifting finger 1 releases nothing. An arrow goes up
    // only when the last walking touch leaves its side.
    EXPECT_EQ(Of(touches.Up(1, 400)), Changes{});
    // Finger 3 was the last on the left, so Left goes up. Right is already down from finger 2, so
    // no second press is reported.
    EXPECT_EQ(Of(touches.Move(3, Right)), Changes{LeftUp});
    EXPECT_EQ(Of(touches.Up(2, 450)), Changes{});
    EXPECT_EQ(Of(touches.Up(3, 500)), Changes{RightUp});
}

// One wake starts every touch that is due, not just the first, and both presses come in the same
// outcome.
TEST(TouchRouter, TwoFingersDownAtOnceBeginToWalkTogether) {
    TouchRouter touches;
    touches.Down(1, Left, 0, false);
    touches.Down(2, Right, 0, false);
    EXPECT_EQ(Of(touches.Wake(TapMs)), (Changes{LeftDown, RightDown}));
}

// A cancel before the walk is silent but still taken; a cancel during it must release the arrow,
// or the key would stay held. The pointer is then forgotten, so a later Up for it reports nothing.
TEST(TouchRouter, ACancelledTouchEndsItsWalkAndIsNoTap) {
    TouchRouter touches;
    touches.Down(1, Left, 0, false);
    const TouchOutcome cancelled = touches.Cancel(1);
    EXPECT_EQ(Of(cancelled), Changes{});
    EXPECT_TRUE(cancelled.taken);
    touches.Down(2, Right, 0, false);
    touches.Wake(TapMs);
    EXPECT_EQ(Of(touches.Cancel(2)), Changes{RightUp});
    EXPECT_EQ(Of(touches.Up(2, 200)), Changes{});
    EXPECT_EQ(touches.NextWakeMs(), std::nullopt);
}

TEST(TouchRouter, APointerDownAgainWithoutItsReleaseStartsAfresh) {
    TouchRouter touches;
    touches.Down(1, Left, 0, false);
    touches.Wake(TapMs);
    // The second Down first ends the walk left over from the first, which is why it reports
    // LeftUp. The new touch is timed from 500, so lifting it at 510 is a tap although the same
    // pointer had walked before.
    EXPECT_EQ(Of(touches.Down(1, Right, 500, false)), Changes{LeftUp});
    EXPECT_EQ(Of(touches.Up(1, 510)), Tap);
}

TEST(TouchRouter, APointerThatIsNotDownGoesToTheBrowser) {
    TouchRouter touches;
    const TouchOutcome hover = touches.Move(4, Right); // a mouse moved with no button held
    EXPECT_EQ(Of(hover), Changes{});
    EXPECT_FALSE(hover.taken);
    EXPECT_FALSE(touches.Up(4, 0).taken);
    EXPECT_FALSE(touches.Cancel(4).taken);
}

TEST(TouchRouter, WhileTheNoticeIsOpenATouchNeitherWalksNorTaps) {
    TouchRouter touches;
    // The last argument says that the notice is open. Such a touch asks for no wake-up, and
    // neither a slide nor a quick lift after 10 ms reaches the rules.
    const TouchOutcome down = touches.Down(1, Left, 0, true);
    EXPECT_FALSE(down.taken); // it may be on the notice's OK
    EXPECT_EQ(touches.NextWakeMs(), std::nullopt);
    EXPECT_EQ(Of(touches.Wake(1000)), Changes{});
    EXPECT_EQ(Of(touches.Move(1, Right)), Changes{});
    const TouchOutcome up = touches.Up(1, 10);
    EXPECT_EQ(Of(up), Changes{});
    EXPECT_FALSE(up.taken);
}

TEST(TouchRouter, TouchesDownWhenTheNoticeOpensAreItsOwnAndLaterOnesWalkAgain) {
    TouchRouter touches;
    touches.Down(1, Left, 0, false);
    touches.Wake(TapMs);
    touches.Down(2, Right, 200, false);
    touches.Down(3, Left, 250, false);
    touches.Wake(250 + TapMs);
    // From here the three touches already down stay silent to their end, whether they move, lift
    // or are cancelled. Only a new Down, like that of finger 4, can walk again.
    touches.NoticeOpened(); // the rules let go of Left at the hit
    EXPECT_EQ(touches.NextWakeMs(), std::nullopt);
    EXPECT_EQ(Of(touches.Move(1, Right)), Changes{});
    EXPECT_EQ(Of(touches.Up(1, 300)), Changes{});
    EXPECT_EQ(Of(touches.Up(2, 210)), Changes{}); // no tap: it did not reach the field
    EXPECT_EQ(Of(touches.Cancel(3)), Changes{});
    touches.Down(4, Left, 1000, false);
    EXPECT_EQ(Of(touches.Wake(1000 + TapMs)), Changes{LeftDown});
}

} // namespace
} // namespace quarvel
