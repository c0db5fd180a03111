// Integers as files store them, read byte by byte whatever the machine's own order:
// little-endian in bitmaps, big-endian in MIDI files. `bytes` is anything indexable
// by position that holds bytes (a pointer, a string, a vector); the caller checks
// that `at + size` lies inside it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvel {

template <class Bytes>
std::uint32_t LittleEndianAt(const Bytes& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + std::size_t(i)]);
    }
    return value;
}

template <class Bytes>
std::uint32_t BigEndianAt(const Bytes& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + std::size_t(i)]);
    }
    return value;
}

} // namespace quarvel
