// The generator's step; unsigned arithmetic gives the wrap modulo 2^32.
#include "core/random.h"

namespace quarvel {

int RandomSource::Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
}

} // namespace quarvel
