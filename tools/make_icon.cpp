// Makes an icon from a sprite: the picture scaled up by a whole number, so every
// pixel stays a crisp square, centred on a transparent square; where the square is
// smaller than the sprite, the picture is scaled down smoothly to fit it. A maskable
// icon (the page's, for a phone's home screen) fills the square with the sprite's
// background and keeps the picture inside the middle circle, 80 % of the size across,
// that every mask shape leaves whole. An .ico holds one such picture for each size
// given, each stored as a PNG, as Windows reads them since Vista.
//
// usage: make_icon SPRITE.bmp SIZE OUTPUT.png [--maskable]
//        make_icon SPRITE.bmp SIZE,SIZE,... OUTPUT.ico
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

namespace {

QImage Icon(const QImage& sprite, int size, bool maskable) {
    const int fits = maskable ? int(0.8 * size / std::hypot(sprite.width(), sprite.height()))
                              : std::min(size / sprite.width(), size / sprite.height());
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(maskable ? QColor(sprite.pixel(0, 0)) : QColor(Qt::transparent));
    if (fits < 1) {
        const QImage smaller =
            sprite.convertToFormat(QImage::Format_ARGB32)
                .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const int left = (size - smaller.width()) / 2;
        const int top = (size - smaller.height()) / 2;
        for (int y = 0; y < smaller.height(); ++y) {
            for (int x = 0; x < smaller.width(); ++x) {
                icon.setPixel(left + x, top + y, smaller.pixel(x, y));
            }
        }
        return icon;
    }
    // Each sprite pixel becomes a square of its own; the toolkit's fast scaling can give
    // a row or a column one pixel more than its neighbours.
    const int left = (size - sprite.width() * fits) / 2;
    const int top = (size - sprite.height() * fits) / 2;
    for (int y = std::max(0, top); y < std::min(size, top + sprite.height() * fits); ++y) {
        for (int x = std::max(0, left); x < std::min(size, left + sprite.width() * fits); ++x) {
            icon.setPixel(x, y, sprite.pixel((x - left) / fits, (y - top) / fits));
        }
    }
    return icon;
}

void Put(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.append(char((value >> (8 * i)) & 0xff));
    }
}

// The icon file: its header, one directory entry a picture, then the pictures.
QByteArray IcoFile(const std::vector<QByteArray>& pngs, const std::vector<int>& sizes) {
    QByteArray out;
    Put(out, 0, 2);
    Put(out, 1, 2); // an icon, not a cursor
    Put(out, std::uint32_t(pngs.size()), 2);
    std::uint32_t offset = 6 + 16 * std::uint32_t(pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const std::uint32_t side = sizes[i] >= 256 ? 0 : std::uint32_t(sizes[i]); // 0 is 256
        Put(out, side, 1);
        Put(out, side, 1);
        Put(out, 0, 1); // no palette
        Put(out, 0, 1);
        Put(out, 1, 2);  // planes
        Put(out, 32, 2); // bits a pixel
        Put(out, std::uint32_t(pngs[i].size()), 4);
        Put(out, offset, 4);
        offset += std::uint32_t(pngs[i].size());
    }
    for (const QByteArray& png : pngs) {
        out.append(png);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const bool maskable = argc == 5 && std::strcmp(argv[4], "--maskable") == 0;
    if (argc != 4 && !maskable) {
        std::fputs("usage: make_icon SPRITE.bmp SIZE OUTPUT.png [--maskable]\n"
                   "       make_icon SPRITE.bmp SIZE,SIZE,... OUTPUT.ico\n",
                   stderr);
        return 2;
    }
    const QImage sprite(QString::fromLocal8Bit(argv[1]));
    const QString output = QString::fromLocal8Bit(argv[3]);
    const bool ico = output.endsWith(".ico");
    std::vector<int> sizes;
    for (const QString& size : QString::fromLocal8Bit(argv[2]).split(',')) {
        sizes.push_back(size.toInt());
    }
    // An icon file's pictures are at most 256 pixels across.
    const int largest = ico ? 256 : 1 << 14;
    const bool sizesOk =
        std::all_of(sizes.begin(), sizes.end(), [=](int s) { return s > 0 && s <= largest; }) &&
        (ico || sizes.size() == 1) && !(ico && maskable);
    if (sprite.isNull() || !sizesOk) {
        std::fprintf(stderr, "make_icon: cannot read %s, or bad sizes %s for %s\n", argv[1],
                     argv[2], argv[3]);
        return 1;
    }
    std::vector<QByteArray> pngs;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Icon(sprite, size, maskable).save(&buffer, "PNG");
        pngs.push_back(png);
    }
    QFile file(output);
    const QByteArray bytes = ico ? IcoFile(pngs, sizes) : pngs.front();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
