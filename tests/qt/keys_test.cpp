// Only Space and the two arrows reach the rules, as their virtual-key codes.
#include <gtest/gtest.h>

#include <Qt>

#include "core/game_state.h"
#include "qt/keys.h"

namespace quarvel {
namespace {

TEST(KeyMap, OnlySpaceAndTheArrowsHaveCodes) {
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Space), KeySpace);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Left), KeyLeft);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Right), KeyRight);
    for (const int other : {int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_Return),
                            int(Qt::Key_Enter), int(Qt::Key_A), int(Qt::Key_Escape)}) {
        EXPECT_EQ(VirtualKeyOf(other), 0) << other;
    }
}

} // namespace
} // namespace quarvel
