// The sprites are read here rather than through a toolkit's image plugins, so that
// every front end gets the same pixels, and quickly.
#include "field/bitmap.h"

#include "core/byte_order.h"

namespace quarvel {
namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;

std::uint32_t Le(const std::uint8_t* bytes, std::size_t at, int size) {
    return LittleEndianAt(bytes, at, size);
}

constexpr std::size_t RowsFollowPalette = ~std::size_t(0);

// `info` is the bitmap's info header; `pixels` the offset of its rows from `info`,
// or RowsFollowPalette.
Image DecodeFromInfo(const std::uint8_t* info, std::size_t size, std::size_t pixels) {
    if (size < InfoHeaderSize) {
        return {};
    }
    const std::size_t infoSize = Le(info, 0, 4);
    const auto width = static_cast<std::int32_t>(Le(info, 4, 4));
    const auto storedHeight = static_cast<std::int32_t>(Le(info, 8, 4));
    const std::uint32_t depth = Le(info, 14, 2);
    const std::uint32_t compression = Le(info, 16, 4);
    const std::uint32_t used = Le(info, 32, 4);
    const int height = storedHeight < 0 ? -storedHeight : storedHeight;
    const std::size_t colours = used == 0 ? 16 : used;
    if (depth != 4 || compression != 0 || width <= 0 || height <= 0 || width > 4096 ||
        height > 4096 || colours > 16 || infoSize < InfoHeaderSize) {
        return {};
    }
    const std::size_t paletteEnd = infoSize + colours * 4;
    if (pixels == RowsFollowPalette) {
        pixels = paletteEnd;
    }
    const std::size_t rowBytes = (std::size_t(width) * 4 + 31) / 32 * 4;
    // Compared so that nothing overflows where size_t is 32 bits wide.
    if (paletteEnd > pixels || pixels > size || rowBytes * std::size_t(height) > size - pixels) {
        return {};
    }
    Pixel palette[16] = {};
    for (std::size_t i = 0; i < colours; ++i) {
        const std::uint8_t* entry = info + infoSize + i * 4;
        palette[i] = 0xff000000u | Pixel(entry[2]) << 16 | Pixel(entry[1]) << 8 | entry[0];
    }
    Image image(width, height);
    for (int stored = 0; stored < height; ++stored) {
        const int row = storedHeight < 0 ? stored : height - 1 - stored;
        const std::uint8_t* line = info + pixels + std::size_t(stored) * rowBytes;
        Pixel* out = image.Row(row);
        for (int col = 0; col < width; ++col) {
            const std::uint8_t byte = line[col / 2];
            out[col] = palette[col % 2 == 0 ? byte >> 4 : byte & 0x0f];
        }
    }
    return image;
}

} // namespace

Image DecodeBitmap(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < FileHeaderSize + InfoHeaderSize || bytes[0] != 'B' ||
        bytes[1] != 'M') {
        return {};
    }
    const std::size_t pixels = Le(bytes, 10, 4);
    if (pixels < FileHeaderSize) {
        return {};
    }
    // Offsets in the file count from its start; the info header follows the file header.
    return DecodeFromInfo(bytes + FileHeaderSize, size - FileHeaderSize, pixels - FileHeaderSize);
}

Image DecodeDib(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr) {
        return {};
    }
    return DecodeFromInfo(bytes, size, RowsFollowPalette);
}

} // namespace quarvel
