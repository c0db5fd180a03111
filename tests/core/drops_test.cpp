// Spawning, falling, the hit test, scoring and the hit sequence, checked on the
// state and on the exact calls made to the host.
#include <gtest/gtest.h>
#include <vector>

#include "core/drops.h"

#include "support/recording_host.h"

namespace quarvel {
namespace {

using testing::Call;
using testing::RandomCall;
using testing::RecordingHost;

// Runs spawning and falling directly on a state in play, then reads back the drop table, the score
// and the host's calls. SpawnDrop turns random values into a drop in a free slot. FallStep walks
// the table in slot order, moves each active drop by its speed, runs the hit sequence for one that
// touches the player, and frees one that has passed the leave line, scoring it only while the
// player is not dead. FallStepUntilNotice and ResumeFallStep do the same pass in pieces and must
// end with the same state and calls.
GameState PlayingState() {
    GameState state;
    state.running = 1;
    return state;
}

Drop ActiveDrop(std::int32_t x, std::int32_t y, std::int32_t speed) {
    return {x, y, speed, 1};
}

TEST(SpawnDrop, MapsTheTwoRandomValuesToColumnAndSpeed) {
    struct Case {
        int first;
        int second;
        std::int32_t x;
        std::int32_t speed;
    };
    // The column is 1 + first % 220 and the speed 1 + second % 6. So 219 gives 220 and 220 wraps
    // to 1; 32767 leaves 207 and 1, which gives column 208 and speed 2.
    const Case cases[] = {
        {0, 0, 1, 1}, {219, 5, 220, 6}, {220, 6, 1, 1}, {32767, 32767, 208, 2}, {441, 11, 2, 6},
    };
    for (const Case& c : cases) {
        GameState state = PlayingState();
        RecordingHost host;
        host.randomValues = {c.first, c.second};
        SpawnDrop(state, host);
        const Drop& drop = state.drops[0];
        EXPECT_EQ(drop.active, 1);
        EXPECT_EQ(drop.x, c.x) << "random " << c.first;
        EXPECT_EQ(drop.y, 0);
        EXPECT_EQ(drop.speed, c.speed) << "random " << c.second;
        // The order of the two draws matters: the first value sets the column, the second the
        // speed.
        EXPECT_EQ(host.calls, (std::vector<Call>{RandomCall, RandomCall}));
    }
}

TEST(SpawnDrop, ClaimsTheLowestFreeSlotAndOverwritesItsOldValues) {
    GameState state = PlayingState();
    state.drops[0] = ActiveDrop(5, 50, 2);
    state.drops[1] = ActiveDrop(6, 60, 3);
    // Slots 2 and 3 are both free, so only a search from the bottom picks 2. Its old values 99,
    // 300 and 4 must all be replaced.
    state.drops[2] = {99, 300, 4, 0};
    state.drops[3] = {0, 0, 0, 0};
    RecordingHost host;
    host.randomValues = {9, 2};
    SpawnDrop(state, host);
    EXPECT_EQ(state.drops[2].active, 1);
    EXPECT_EQ(state.drops[2].x, 10);
    EXPECT_EQ(state.drops[2].y, 0);
    EXPECT_EQ(state.drops[2].speed, 3);
    EXPECT_EQ(state.drops[3].active, 0);
    EXPECT_EQ(state.drops[1].y, 60);
}

TEST(SpawnDrop, FullTableAddsNothingButStillDrawsOneValue) {
    GameState state = PlayingState();
    for (std::size_t i = 0; i < DropSlots; ++i) {
        state.drops[i] = ActiveDrop(static_cast<std::int32_t>(i) + 1, 7, 1);
    }
    // A copy of the whole table, since a spawn into any taken slot would have to show; it would
    // set y to 0 where every slot has 7.
    const DropTable before = state.drops;
    RecordingHost host;
    host.randomValues = {100, 3};
    SpawnDrop(state, host);
    // The column is drawn whether or not a slot is free, the speed only for a drop that is really
    // added. Changing the number of draws would shift the values that later spawns get.
    EXPECT_EQ(host.calls, std::vector<Call>{RandomCall});
    for (std::size_t i = 0; i < DropSlots; ++i) {
        EXPECT_EQ(state.drops[i].x, before[i].x);
        EXPECT_EQ(state.drops[i].y, before[i].y);
    }
}

// With playerX 101 the player's span is [101, 116); a drop's span is [x, x + 20).
TEST(FallStep, HitsExactlyWhenTheSpansOverlapBelowTheHitLine) {
    for (std::int32_t x = 60; x <= 140; ++x) {
        GameState state = PlayingState();
        state.playerX = 101;
        // One step takes the drop from 305 to 311, just past the hit line at 310, so only x
        // decides the outcome.
        state.drops[0] = ActiveDrop(x, 305, 6);
        RecordingHost host;
        FallStep(state, host);
        // At x 82 the drop covers 82 to 101 and shares column 101 with the player; at 81 it ends
        // at 100. At 115 it shares the player's last column, and at 116 it starts just beyond.
        const bool expectHit = x >= 82 && x <= 115;
        EXPECT_EQ(state.dead, expectHit ? 1 : 0) << "drop x " << x;
    }
}

TEST(FallStep, HitLineAndLeaveLineAreStrict) {
    struct Case {
        std::int32_t y;
        std::int32_t speed;
        bool hit;
        bool retired;
    };
    // The drop moves first and both lines are compared with its new y: a hit needs more than 310,
    // leaving more than 320.
    const Case cases[] = {
        {304, 6, false, false}, // 310: on the hit line, not below it
        {305, 6, true, false},  // 311
        {306, 6, true, false},  // 312
        {314, 6, true, false},  // 320: on the leave line, stays
        {318, 6, true, true},   // 324: hits and is retired on the same step
        {320, 1, true, true},   // 321
        {400, 1, true, true},   // no upper bound on the hit test
    };
    for (const Case& c : cases) {
        GameState state = PlayingState();
        state.drops[0] = ActiveDrop(PlayerStartX, c.y, c.speed);
        RecordingHost host;
        FallStep(state, host);
        EXPECT_EQ(state.dead == 1, c.hit) << "from y " << c.y;
        EXPECT_EQ(state.drops[0].active == 0, c.retired) << "from y " << c.y;
        // A retired slot is wiped to zeros, unlike at the start of a new game, where only active
        // is cleared.
        if (c.retired) {
            EXPECT_EQ(state.drops[0].x, 0);
            EXPECT_EQ(state.drops[0].y, 0);
            EXPECT_EQ(state.drops[0].speed, 0);
            EXPECT_EQ(state.score, 0) << "a drop retired after a hit is not scored";
        } else {
            EXPECT_EQ(state.drops[0].y, c.y + c.speed);
        }
    }
}

TEST(FallStep, HitRunsTheSequenceInOrder) {
    GameState state = PlayingState();
    // Best and score differ so that the call list shows which one is saved: 12, the best, and not
    // 4.
    state.best = 12;
    state.score = 4;
    state.leftHeld = 1;
    state.rightHeld = 1;
    // 309 + 3 = 312 is past the hit line but not past the leave line, so the drop hits and keeps
    // its slot.
    state.drops[0] = ActiveDrop(PlayerStartX, 309, 3);
    RecordingHost host;
    bool checked = false;
    // The game must already be over, with both arrows released, when the notice opens, because a
    // modal notice stays open inside this call.
    host.onNotice = [&] {
        EXPECT_EQ(state.dead, 1);
        EXPECT_EQ(state.running, 0);
        EXPECT_EQ(state.leftHeld, 0);
        EXPECT_EQ(state.rightHeld, 0);
        checked = true;
    };
    FallStep(state, host);
    EXPECT_TRUE(checked);
    // The three play timers are stopped before the save and the notice, so none of them is left
    // running while the notice is open.
    EXPECT_EQ(host.calls, (std::vector<Call>{
                              testing::StopTimerCall(ClockTimer),
                              testing::StopTimerCall(FallTimer),
                              testing::StopTimerCall(SpawnTimer),
                              testing::SaveBestCall(12),
                              testing::ShowDeathNoticeCall,
                          }));
    EXPECT_EQ(state.drops[0].active, 1) << "the drop stays where it hit";
    EXPECT_EQ(state.drops[0].y, 312);
    EXPECT_EQ(state.score, 4);
}

TEST(FallStep, PassGoesOnAfterTheNoticeAndEachHitSavesAndNotifiesAgain) {
    GameState state = PlayingState();
    state.best = 3;
    state.drops[0] = ActiveDrop(PlayerStartX - 5, 312, 1);
    // This drop sits between the two hitting slots, so its move from 100 to 102 shows that the
    // pass went on after the first notice.
    state.drops[1] = ActiveDrop(20, 100, 2);
    state.drops[2] = ActiveDrop(PlayerStartX + 5, 311, 2);
    state.drops[3] = ActiveDrop(200, 319, 5); // leaves after the hit: not scored
    RecordingHost host;
    FallStep(state, host);
    int saves = 0;
    int notices = 0;
    // Saves are counted by name alone, whatever value they carry.
    for (const Call& call : host.calls) {
        saves += call.op == "SaveBest" ? 1 : 0;
        notices += call == testing::ShowDeathNoticeCall ? 1 : 0;
    }
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(state.drops[1].y, 102);
    EXPECT_EQ(state.drops[3].active, 0);
    EXPECT_EQ(state.score, 0);
    EXPECT_EQ(state.best, 3);
}

// Another copy of the game may have saved a higher best: the save answers with it,
// and it is this game's best from then on, in the later hits of the same pass too. The
// status bar is not refreshed for it.
TEST(FallStep, TheBestTheSaveKeepsIsTheGamesFromThenOn) {
    GameState state = PlayingState();
    state.best = 12;
    state.drops[0] = ActiveDrop(PlayerStartX - 5, 312, 1);
    state.drops[2] = ActiveDrop(PlayerStartX + 5, 311, 2);
    RecordingHost host;
    // The host answers every save with 16, whatever it was given. The first hit saves 12 and takes
    // over the 16, so the second hit saves 16.
    host.keptBest = 16;
    std::vector<std::int32_t> bestAtNotices;
    // Noting best at each notice shows that the answer is taken over before the notice opens, not
    // at the end of the pass.
    host.onNotice = [&] { bestAtNotices.push_back(state.best); };
    FallStep(state, host);
    std::vector<Call> saves;
    int refreshes = 0;
    for (const Call& call : host.calls) {
        if (call.op == "SaveBest") {
            saves.push_back(call);
        }
        refreshes += call == testing::RefreshStatusCall ? 1 : 0;
    }
    EXPECT_EQ(saves, (std::vector<Call>{testing::SaveBestCall(12), testing::SaveBestCall(16)}));
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(bestAtNotices, (std::vector<std::int32_t>{16, 16}));
    EXPECT_EQ(state.best, 16);
}

// The resumable pass stops at each hit with the notice's slot; resuming finishes
// what the modal pass would have done, to the same state and the same calls.
TEST(FallStepUntilNotice, StopsAtEachHitAndResumingEndsAsTheModalPass) {
    GameState start = PlayingState();
    start.best = 3;
    start.drops[0] = ActiveDrop(PlayerStartX - 5, 318, 4); // hits and has then left the field
    start.drops[1] = ActiveDrop(20, 100, 2);
    start.drops[2] = ActiveDrop(PlayerStartX + 5, 311, 2);
    start.drops[3] = ActiveDrop(200, 319, 5); // leaves after the hit: not scored

    // Both runs start from copies of the same state, and the uninterrupted pass serves as the
    // reference for the one in pieces.
    GameState modal = start;
    RecordingHost modalHost;
    FallStep(modal, modalHost);

    GameState resumed = start;
    RecordingHost resumedHost;
    std::vector<std::size_t> stops;
    std::vector<std::size_t> callsAtStop;
    std::optional<std::size_t> stopped = FallStepUntilNotice(resumed, resumedHost);
    while (stopped) {
        stops.push_back(*stopped);
        callsAtStop.push_back(resumedHost.calls.size());
        EXPECT_EQ(resumedHost.calls.back(), testing::ShowDeathNoticeCall)
            << "the pass stops right after the notice is asked for";
        // The pass stops in the middle of a slot, after its hit but before its leave check.
        // Resuming needs that slot number to finish the check without moving the drop again, then
        // goes on with the slots above it.
        stopped = ResumeFallStep(resumed, resumedHost, *stopped);
    }
    EXPECT_EQ(stops, (std::vector<std::size_t>{0, 2}));
    // Each hit makes five calls: three timer stops, the save and the notice. The second hit
    // repeats all of them, hence 5 and 10.
    EXPECT_EQ(callsAtStop, (std::vector<std::size_t>{5, 10}));
    EXPECT_EQ(resumedHost.calls, modalHost.calls);
    EXPECT_EQ(resumed.drops[0].active, 0) << "the hitting drop is retired after the notice";
    for (std::size_t i = 0; i < DropSlots; ++i) {
        EXPECT_EQ(resumed.drops[i].y, modal.drops[i].y) << i;
        EXPECT_EQ(resumed.drops[i].active, modal.drops[i].active) << i;
    }
    EXPECT_EQ(resumed.score, modal.score);
    EXPECT_EQ(resumed.dead, 1);
    EXPECT_FALSE(ResumeFallStep(resumed, resumedHost, DropSlots)) << "nothing past the table";

    // The host is used again here with its old calls still in the list, which is why only the
    // result and the drop are checked.
    GameState quiet = PlayingState();
    quiet.drops[7] = ActiveDrop(20, 100, 2);
    EXPECT_FALSE(FallStepUntilNotice(quiet, resumedHost)) << "a pass without a hit runs through";
    EXPECT_EQ(quiet.drops[7].y, 102);
}

TEST(FallStep, LeavingDropScoresOneAndRaisesBestOnlyPastIt) {
    struct Case {
        std::int32_t score;
        std::int32_t best;
        std::int32_t scoreAfter;
        std::int32_t bestAfter;
    };
    // Best goes up only when the new score is greater: from 4 the score reaches 5 and a best of 5
    // stays, while from 5 it reaches 6 and best follows.
    const Case cases[] = {
        {0, 0, 1, 1}, {0, 5, 1, 5},   {4, 5, 5, 5},
        {5, 5, 6, 6}, {0, -3, 1, -2}, // best rises by one, not to the score
    };
    for (const Case& c : cases) {
        GameState state = PlayingState();
        state.score = c.score;
        state.best = c.best;
        // 318 + 3 = 321 is past the leave line, and the drop's span, 1 to 20, is nowhere near the
        // player.
        state.drops[7] = ActiveDrop(1, 318, 3); // far left of the player
        RecordingHost host;
        // No case gives a score of -1, so a refresh that never came would show.
        std::int32_t shownScore = -1;
        host.onRefresh = [&] { shownScore = state.score; };
        FallStep(state, host);
        EXPECT_EQ(state.score, c.scoreAfter);
        EXPECT_EQ(state.best, c.bestAfter);
        EXPECT_EQ(shownScore, c.scoreAfter) << "the status shows the new score";
        EXPECT_EQ(host.calls, std::vector<Call>{testing::RefreshStatusCall});
        EXPECT_EQ(state.drops[7].active, 0);
    }
}

TEST(FallStep, MovesEveryActiveDropAndLeavesFreeSlotsAlone) {
    GameState state = PlayingState();
    state.drops[0] = ActiveDrop(10, 0, 1);
    // A free slot with a speed of 6 would move to 46 if the pass did not look at active.
    state.drops[50] = {10, 40, 6, 0};
    state.drops[99] = ActiveDrop(200, 100, 6);
    RecordingHost host;
    FallStep(state, host);
    EXPECT_EQ(state.drops[0].y, 1);
    EXPECT_EQ(state.drops[50].y, 40);
    EXPECT_EQ(state.drops[99].y, 106);
    EXPECT_TRUE(host.calls.empty());
}

} // namespace
} // namespace quarvel
