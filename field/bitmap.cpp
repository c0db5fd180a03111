// The sprites are read here rather than through the toolkit's image plugins, whose
// first use costs more than all eleven pictures together.
#include "field/bitmap.h"

#include <cstdint>

namespace quarvel {
namespace {

std::uint32_t Le(const QByteArray& bytes, qsizetype at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

} // namespace

QImage DecodeBitmap(const QByteArray& bytes) {
    constexpr qsizetype FileHeader = 14;
    if (bytes.size() < FileHeader + 40 || !bytes.startsWith("BM")) {
        return {};
    }
    const qsizetype pixels = Le(bytes, 10, 4);
    const qsizetype infoSize = Le(bytes, 14, 4);
    const auto width = static_cast<std::int32_t>(Le(bytes, 18, 4));
    const auto storedHeight = static_cast<std::int32_t>(Le(bytes, 22, 4));
    const std::uint32_t depth = Le(bytes, 28, 2);
    const std::uint32_t compression = Le(bytes, 30, 4);
    const std::uint32_t used = Le(bytes, 46, 4);
    const int height = storedHeight < 0 ? -storedHeight : storedHeight;
    const qsizetype colours = used == 0 ? 16 : used;
    const qsizetype rowBytes = (qsizetype(width) * 4 + 31) / 32 * 4;
    if (depth != 4 || compression != 0 || width <= 0 || height <= 0 || width > 4096 ||
        height > 4096 || colours > 16 || infoSize < 40 ||
        FileHeader + infoSize + colours * 4 > pixels || pixels + rowBytes * height > bytes.size()) {
        return {};
    }
    QRgb palette[16] = {};
    for (qsizetype i = 0; i < colours; ++i) {
        const qsizetype at = FileHeader + infoSize + i * 4;
        palette[i] =
            qRgb(static_cast<std::uint8_t>(bytes[at + 2]), static_cast<std::uint8_t>(bytes[at + 1]),
                 static_cast<std::uint8_t>(bytes[at]));
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int stored = 0; stored < height; ++stored) {
        const int row = storedHeight < 0 ? stored : height - 1 - stored;
        const char* line = bytes.constData() + pixels + stored * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < width; ++col) {
            const auto byte = static_cast<std::uint8_t>(line[col / 2]);
            out[col] = palette[col % 2 == 0 ? byte >> 4 : byte & 0x0f];
        }
    }
    return image;
}

} // namespace quarvel
