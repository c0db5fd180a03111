// Makes an icon from a sprite: the picture scaled up by a whole number, so every
// pixel stays a crisp square, centred on a transparent square. A maskable icon (the
// page's, for a phone's home screen) fills the square with the sprite's background
// and keeps the picture inside the middle circle, 80 % of the size across, that every
// mask shape leaves whole.
//
// usage: make_icon SPRITE.bmp SIZE OUTPUT.png [--maskable]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QColor>
#include <QImage>
#include <QString>

int main(int argc, char** argv) {
    const bool maskable = argc == 5 && std::strcmp(argv[4], "--maskable") == 0;
    if (argc != 4 && !maskable) {
        std::fputs("usage: make_icon SPRITE.bmp SIZE OUTPUT.png [--maskable]\n", stderr);
        return 2;
    }
    const QImage sprite(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (sprite.isNull() || size <= 0) {
        std::fprintf(stderr, "make_icon: cannot read %s or bad size %s\n", argv[1], argv[2]);
        return 1;
    }
    const int fits = maskable ? int(0.8 * size / std::hypot(sprite.width(), sprite.height()))
                              : std::min(size / sprite.width(), size / sprite.height());
    const int scale = std::max(1, fits);
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(maskable ? QColor(sprite.pixel(0, 0)) : QColor(Qt::transparent));
    // Each sprite pixel becomes a square of its own; the toolkit's fast scaling can give
    // a row or a column one pixel more than its neighbours.
    const int left = (size - sprite.width() * scale) / 2;
    const int top = (size - sprite.height() * scale) / 2;
    for (int y = std::max(0, top); y < std::min(size, top + sprite.height() * scale); ++y) {
        for (int x = std::max(0, left); x < std::min(size, left + sprite.width() * scale); ++x) {
            icon.setPixel(x, y, sprite.pixel((x - left) / scale, (y - top) / scale));
        }
    }
    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
