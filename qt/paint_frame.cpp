#include "qt/paint_frame.h"

#include <QImage>
#include <QPainter>

namespace quarvel {

QImage ViewOf(const Image& image) {
    return QImage(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(),
                  qsizetype(image.Stride()) * qsizetype(sizeof(Pixel)), QImage::Format_RGB32);
}

void PaintFrame(QPainter& painter, const BackBuffer& buffer, const QRegion& exposed) {
    const Image& image = buffer.image;
    if (!buffer.composed || image.IsNull()) {
        return;
    }
    const QImage view = ViewOf(image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const QRect& exposedRect : exposed) {
        const QRect area = exposedRect & view.rect();
        if (!area.isEmpty()) {
            painter.drawImage(area, view, area);
        }
    }
}

} // namespace quarvel
