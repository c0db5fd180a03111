/*
 * Enlarges the standing sprite without blurring onto transparent squares, one for each offered
 * size, and gathers them into one icon.
 */
#include "qt/game_icon.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>

#include "qt/paint_frame.h"

namespace quarvel {

QImage GameIconImage(const Image& standing, int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    if (standing.IsNull()) {
        return icon;
    }
    // Integer division rounds down: 20 by 30 in 64 gives min(3, 2) = 2. A picture larger than the
    // square stays at 1 and is cropped by the centring.
    const int scale = std::max(1, std::min(size / standing.Width(), size / standing.Height()));
    const QImage picture = ViewOf(standing);
    const QImage big =
        picture.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter painter(&icon);
    painter.drawImage((size - big.width()) / 2, (size - big.height()) / 2, big);
    return icon;
}

QIcon GameIcon(const Image& standing) {
    QIcon icon;
    for (const int size : GameIconSizes) {
        icon.addPixmap(QPixmap::fromImage(GameIconImage(standing, size)));
    }
    return icon;
}

} // namespace quarvel
