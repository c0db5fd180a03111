// The generator's values, worked out by hand from state := state * 214013 + 2531011
// (mod 2^32), value := bits 16..30 of the new state.
#include <gtest/gtest.h>
#include <vector>

#include "core/random.h"

namespace quarvel {
namespace {

TEST(RandomSource, SeedOneGivesTheFirstFiveValuesOfTheFormula) {
    // 1 * 214013 + 2531011 = 2745024; 2745024 >> 16 = 41.
    // 2745024 * 214013 + 2531011 = 0x88C823F683; mod 2^32 0xC823F683; >> 16 = 0xC823, low 15 bits
    // 18467.
    RandomSource random;
    random.Seed(1);
    std::vector<int> values;
    for (int i = 0; i < 5; ++i) {
        values.push_back(random.Next());
    }
    EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(RandomSource, StateWrapsModulo2To32AndBit31IsDropped) {
    struct Case {
        std::uint32_t seed;
        int value;
    };
    const Case cases[] = {
        // 4294967295 * 214013 + 2531011 = 2316998 (mod 2^32); 2316998 >> 16 = 35.
        {0xFFFFFFFFu, 35},
        // 10100 * 214013 + 2531011 = 2164062311 >= 2^31; >> 16 = 33020; bit 15 of that dropped:
        // 252.
        {10100u, 252},
        // 0 * 214013 + 2531011 = 2531011; >> 16 = 38.
        {0u, 38},
    };
    for (const Case& c : cases) {
        RandomSource random;
        random.Seed(c.seed);
        EXPECT_EQ(random.Next(), c.value) << "seed " << c.seed;
    }
}

TEST(RandomSource, ValuesStayWithin0To32767) {
    RandomSource random;
    random.Seed(12345);
    int highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int value = random.Next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
        highest = value > highest ? value : highest;
    }
    EXPECT_GT(highest, 32000);
}

} // namespace
} // namespace quarvel
