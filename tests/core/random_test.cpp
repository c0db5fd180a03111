// The generator's values, worked out by hand from state := state * 214013 + 2531011
// (mod 2^32), value := bits 16..30 of the new state.
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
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

// Worked out independently, by the same formula in Python: a long run stays on the
// formula's track, its values cover 0..32767 and nothing outside it.
TEST(RandomSource, ALongRunFromSeed12345FollowsTheFormula) {
    RandomSource random;
    random.Seed(12345);
    std::vector<int> values;
    for (int i = 0; i < 100000; ++i) {
        values.push_back(random.Next());
    }
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 3),
              (std::vector<int>{7584, 19164, 25795}));
    EXPECT_EQ(values[999], 23642);
    EXPECT_EQ(values[99999], 6626);
    EXPECT_EQ(std::accumulate(values.begin(), values.end(), std::int64_t{0}), 1645044252);
    EXPECT_EQ(*std::min_element(values.begin(), values.end()), 0);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), 32767);
}

} // namespace
} // namespace quarvel
