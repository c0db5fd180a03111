#include "qt/game_icon.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>

namespace quarvel {

QImage GameIconImage(const QImage& standing, int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    if (standing.isNull()) {
        return icon;
    }
    const int scale = std::max(1, std::min(size / standing.width(), size / standing.height()));
    const QImage big =
        standing.scaled(standing.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter painter(&icon);
    painter.drawImage((size - big.width()) / 2, (size - big.height()) / 2, big);
    return icon;
}

QIcon GameIcon(const QImage& standing) {
    QIcon icon;
    for (const int size : GameIconSizes) {
        icon.addPixmap(QPixmap::fromImage(GameIconImage(standing, size)));
    }
    return icon;
}

} // namespace quarvel
