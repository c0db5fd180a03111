// Sprites are kept as 32-bit RGB images, the back buffer's format, so that drawing
// is a row copy (opaque) or a per-pixel test against the key colour (keyed).
#include "field/sprites.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QString>

#include "field/bitmap.h"

namespace quarvel {
namespace {

// The part of the sprite that lands inside the target.
struct Clip {
    int sourceX = 0;
    int sourceY = 0;
    int targetX = 0;
    int targetY = 0;
    int width = 0;
    int height = 0;
};

bool ClipTo(const QImage& target, int x, int y, const QImage& sprite, Clip& clip) {
    if (sprite.isNull() || target.isNull()) {
        return false;
    }
    clip.sourceX = std::max(0, -x);
    clip.sourceY = std::max(0, -y);
    clip.targetX = x + clip.sourceX;
    clip.targetY = y + clip.sourceY;
    clip.width = std::min(sprite.width() - clip.sourceX, target.width() - clip.targetX);
    clip.height = std::min(sprite.height() - clip.sourceY, target.height() - clip.targetY);
    return clip.width > 0 && clip.height > 0;
}

// The first pixel of each clipped row in source and target, found once per draw.
class Rows {
public:
    Rows(QImage& target, const QImage& source, const Clip& clip)
        : to_(reinterpret_cast<QRgb*>(target.bits()) + clip.targetX),
          from_(reinterpret_cast<const QRgb*>(source.constBits()) + clip.sourceX),
          toStride_(target.bytesPerLine() / qsizetype(sizeof(QRgb))),
          fromStride_(source.bytesPerLine() / qsizetype(sizeof(QRgb))), toTop_(clip.targetY),
          fromTop_(clip.sourceY) {}

    QRgb* To(int row) const { return to_ + (toTop_ + row) * toStride_; }
    const QRgb* From(int row) const { return from_ + (fromTop_ + row) * fromStride_; }

private:
    QRgb* to_;
    const QRgb* from_;
    qsizetype toStride_;
    qsizetype fromStride_;
    int toTop_;
    int fromTop_;
};

QImage AsRgb32(const QImage& image) {
    return image.format() == QImage::Format_RGB32 ? image
                                                  : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

void LoadSprites(SpriteSet& sprites) {
    for (int i = 0; i < SpriteCount; ++i) {
        QFile file(QStringLiteral(":/sprites/%1.bmp").arg(FirstSpriteId + i));
        sprites[static_cast<std::size_t>(i)] =
            file.open(QIODevice::ReadOnly) ? DecodeBitmap(file.readAll()) : QImage();
    }
}

void ReleaseSprites(SpriteSet& sprites) {
    for (QImage& sprite : sprites) {
        sprite = QImage();
    }
}

namespace {

// Puts each row of the sprite's visible part onto the target with `copyRow`.
template <class CopyRow>
void Blit(QImage& target, int x, int y, const QImage& sprite, CopyRow copyRow) {
    Clip clip;
    if (!ClipTo(target, x, y, sprite, clip)) {
        return;
    }
    const QImage source = AsRgb32(sprite);
    const Rows rows(target, source, clip);
    for (int row = 0; row < clip.height; ++row) {
        copyRow(rows.To(row), rows.From(row), clip.width);
    }
}

} // namespace

void DrawOpaque(QImage& target, int x, int y, const QImage& sprite) {
    Blit(target, x, y, sprite, [](QRgb* to, const QRgb* from, int width) {
        std::memcpy(to, from, sizeof(QRgb) * std::size_t(width));
    });
}

void DrawKeyed(QImage& target, int x, int y, const QImage& sprite) {
    Blit(target, x, y, sprite, [](QRgb* to, const QRgb* from, int width) {
        // A select rather than a branch, so that the row is done in vector blends.
        for (int col = 0; col < width; ++col) {
            to[col] = from[col] == KeyColour ? to[col] : from[col];
        }
    });
}

} // namespace quarvel
