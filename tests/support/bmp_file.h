// Reads a 4-bit BMP file field by field, without Qt, so that tests can check the
// files themselves: header, palette and the palette index of every pixel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_order.h"

namespace quarvel::testing {

// `valid` becomes true only when the whole parse succeeds. After a failure `error` gives the
// reason and fields already read keep their values. The -1 in `compression` marks a header that
// was not read, since 0 means uncompressed.
struct BmpFile {
    bool valid = false;
    std::string error;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int compression = -1;
    int paletteSize = 0;
    std::vector<std::array<std::uint8_t, 3>> palette; // red, green, blue
    std::vector<std::vector<int>> pixels;             // [row][col] palette index, top row first

    // Takes the column first, although `pixels` is indexed by row first. There is no range check:
    // call it when `valid` is true, with `col` below `width` and `row` below `height`.
    int At(int col, int row) const { return pixels[std::size_t(row)][std::size_t(col)]; }
};

inline std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    return LittleEndianAt(bytes, at, size);
}

inline BmpFile ParseBmp(const std::string& bytes) {
    BmpFile bmp;
    // 54 bytes are the 14-byte file header plus a 40-byte info header, enough for the fixed
    // offsets read below.
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) {
        bmp.error = "not a BMP";
        return bmp;
    }
    const std::uint32_t pixelOffset = Le(bytes, 10, 4);
    const std::uint32_t headerSize = Le(bytes, 14, 4);
    bmp.width = static_cast<int>(Le(bytes, 18, 4));
    const auto rawHeight = static_cast<std::int32_t>(Le(bytes, 22, 4));
    // A negative height means that rows are stored top down. The sign is needed again when the
    // rows are placed.
    bmp.height = rawHeight < 0 ? -rawHeight : rawHeight;
    bmp.bitsPerPixel = static_cast<int>(Le(bytes, 28, 2));
    bmp.compression = static_cast<int>(Le(bytes, 30, 4));
    const std::uint32_t used = Le(bytes, 46, 4);
    // A count of 0 stands for the full palette, 1 << 4 = 16 colours at 4 bits.
    bmp.paletteSize = used == 0 ? 1 << bmp.bitsPerPixel : static_cast<int>(used);
    if (bmp.bitsPerPixel != 4 || bmp.compression != 0) {
        bmp.error = "not an uncompressed 4-bit BMP";
        return bmp;
    }
    const std::size_t paletteAt = 14 + headerSize;
    for (int i = 0; i < bmp.paletteSize; ++i) {
        const std::size_t at = paletteAt + std::size_t(i) * 4;
        // Entries are stored as blue, green, red and a spare byte, so the order is reversed here.
        bmp.palette.push_back({static_cast<std::uint8_t>(bytes[at + 2]),
                               static_cast<std::uint8_t>(bytes[at + 1]),
                               static_cast<std::uint8_t>(bytes[at])});
    }
    // Stored rows are padded to a multiple of 4 bytes: 10 pixels fill 5 bytes, and (40 + 31) / 32
    // * 4 gives 8.
    const std::size_t rowBytes = std::size_t((bmp.width * 4 + 31) / 32 * 4);
    if (bytes.size() < pixelOffset + rowBytes * std::size_t(bmp.height)) {
        bmp.error = "pixel data cut short";
        return bmp;
    }
    bmp.pixels.assign(std::size_t(bmp.height), std::vector<int>(std::size_t(bmp.width)));
    for (int stored = 0; stored < bmp.height; ++stored) {
        // Bottom-up files are flipped: at height 3, stored row 0 becomes row 2.
        const int row = rawHeight < 0 ? stored : bmp.height - 1 - stored;
        for (int col = 0; col < bmp.width; ++col) {
            const auto byte = static_cast<std::uint8_t>(
                bytes[pixelOffset + std::size_t(stored) * rowBytes + std::size_t(col / 2)]);
            // The left pixel of a pair is in the high four bits: 0x3A gives 3, then 10.
            bmp.pixels[std::size_t(row)][std::size_t(col)] = col % 2 == 0 ? byte >> 4 : byte & 0xf;
        }
    }
    bmp.valid = true;
    return bmp;
}

} // namespace quarvel::testing
