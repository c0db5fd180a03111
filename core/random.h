// The game's pseudo-random source: a 32-bit linear congruential generator whose
// values are bits 16..30 of each new state.
#pragma once

#include <cstdint>

namespace quarvel {

class RandomSource {
public:
    void Seed(std::uint32_t seed) { state_ = seed; }
    // The next value, 0..32767.
    int Next();

private:
    std::uint32_t state_ = 1;
};

} // namespace quarvel
