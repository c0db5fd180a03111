// Makes the application icon from a sprite: the picture scaled up by a whole
// number, so every pixel stays a crisp square, centred on a transparent square.
//
// usage: make_icon SPRITE.bmp SIZE OUTPUT.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QImage>
#include <QPainter>
#include <QString>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: make_icon SPRITE.bmp SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    const QImage sprite(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (sprite.isNull() || size <= 0) {
        std::fprintf(stderr, "make_icon: cannot read %s or bad size %s\n", argv[1], argv[2]);
        return 1;
    }
    const int scale = std::max(1, std::min(size / sprite.width(), size / sprite.height()));
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    const QImage big =
        sprite.scaled(sprite.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter painter(&icon);
    painter.drawImage((size - big.width()) / 2, (size - big.height()) / 2, big);
    painter.end();
    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
