// Where each key event goes, with the notice closed and open.
#include <gtest/gtest.h>
#include <string>

#include "core/game_state.h"
#include "web/keys.h"

namespace quarvel {
namespace {

// Feeds key codes to a KeyRouter and checks the three answers in each outcome: the game key or 0,
// whether the page takes the event from the browser, and whether the notice is dismissed. Down is
// told the code, whether it is an auto-repeat and whether the notice is open; Up gets the code and
// the notice state. The router remembers the key that closed a notice, so the later tests depend
// on the order of calls on one router.
TEST(KeyRouter, TheThreeKeysGoToTheGameByTheirCodesAndOthersToTheBrowser) {
    struct Case {
        const char* code;
        int key;
    };
    for (const Case c :
         {Case{"Space", KeySpace}, Case{"ArrowLeft", KeyLeft}, Case{"ArrowRight", KeyRight},
          Case{"KeyA", 0}, Case{"Enter", 0}, Case{"Numpad4", 0}, Case{"", 0}}) {
        KeyRouter keys;
        const KeyOutcome down = keys.Down(c.code, false, false);
        EXPECT_EQ(down.gameKey, c.key) << c.code;
        EXPECT_EQ(down.taken, c.key != 0) << c.code; // the page scrolls on none of the three
        EXPECT_FALSE(down.dismiss) << c.code;
        const KeyOutcome up = keys.Up(c.code, false);
        EXPECT_EQ(up.gameKey, c.key) << c.code;
        EXPECT_EQ(up.taken, c.key != 0) << c.code;
    }
}

// The repeat flag alone holds nothing back: even a Space repeat with no earlier press in this
// router reaches the game.
TEST(KeyRouter, AutoRepeatsArePresses) {
    KeyRouter keys;
    EXPECT_EQ(keys.Down("ArrowLeft", false, false).gameKey, KeyLeft);
    EXPECT_EQ(keys.Down("ArrowLeft", true, false).gameKey, KeyLeft);
    EXPECT_EQ(keys.Down("Space", true, false).gameKey, KeySpace);
}

TEST(KeyRouter, WhileTheNoticeIsOpenKeysGoToItAndAFreshSpaceEnterOrEscapeClosesIt) {
    struct Case {
        const char* code;
        bool repeat;
        bool dismiss;
    };
    for (const Case c :
         {Case{"Space", false, true}, Case{"Enter", false, true}, Case{"NumpadEnter", false, true},
          Case{"Escape", false, true}, Case{"Space", true, false}, Case{"ArrowLeft", false, false},
          Case{"ArrowRight", true, false}}) {
        // A new router for each case, since a dismissing key is remembered and would affect the
        // cases after it.
        KeyRouter keys;
        const KeyOutcome down = keys.Down(c.code, c.repeat, true);
        EXPECT_EQ(down.gameKey, 0) << c.code;
        // Space appears both ways: a fresh press dismisses, a repeat does not, so a Space held
        // down from play cannot close the notice as it opens.
        EXPECT_EQ(down.dismiss, c.dismiss) << c.code << c.repeat;
        EXPECT_TRUE(down.taken) << c.code;
        EXPECT_EQ(keys.Up(c.code, true).gameKey, 0) << c.code;
    }
}

TEST(KeyRouter, TheKeyThatClosedTheNoticeStartsNoGameWithItsRepeatsOrItsRelease) {
    KeyRouter keys;
    EXPECT_TRUE(keys.Down("Space", false, true).dismiss);
    for (int i = 0; i < 3; ++i) {
        // The notice is now closed, so only the router's memory of Space keeps these repeats from
        // the game; they are still taken, or the browser would act on them.
        const KeyOutcome repeat = keys.Down("Space", true, false);
        EXPECT_EQ(repeat.gameKey, 0);
        EXPECT_TRUE(repeat.taken);
    }
    // This release is swallowed too, and it ends the hold on Space.
    const KeyOutcome up = keys.Up("Space", false);
    EXPECT_EQ(up.gameKey, 0);
    EXPECT_TRUE(up.taken);
    // A further Space is the game's again.
    EXPECT_EQ(keys.Down("Space", false, false).gameKey, KeySpace);
}

TEST(KeyRouter, AFreshPressAfterAReleaseLostElsewhereIsTheGamesAgain) {
    KeyRouter keys;
    EXPECT_TRUE(keys.Down("Space", false, true).dismiss);
    // The release went to another window; the next press is not a repeat.
    EXPECT_EQ(keys.Down("Space", false, false).gameKey, KeySpace);
}

// The hold covers just the key that closed the notice, so an arrow pressed meanwhile plays at once
// and does not lift the hold.
TEST(KeyRouter, OtherKeysAreTheGamesWhileTheClosingKeyIsStillHeld) {
    KeyRouter keys;
    EXPECT_TRUE(keys.Down("Enter", false, true).dismiss);
    EXPECT_EQ(keys.Down("ArrowRight", false, false).gameKey, KeyRight);
    EXPECT_EQ(keys.Down("Enter", true, false).gameKey, 0);
}

} // namespace
} // namespace quarvel
