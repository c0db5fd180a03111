// The sprite bitmaps as compiled into the program, made from resources/sprites at
// build time by tools/embed_files.cmake.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "field/sprites.h"

namespace quarvel {

struct EmbeddedFile {
    const std::uint8_t* bytes;
    std::size_t size;
};

// Slot i holds the whole .bmp file of picture 101 + i.
extern const std::array<EmbeddedFile, SpriteCount> SpriteFiles;

} // namespace quarvel
