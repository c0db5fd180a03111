#include "qt/paint_frame.h"

#include <algorithm>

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

bool CopyFrame(QImage& target, const BackBuffer& buffer, const QRegion& exposed) {
    const Image& image = buffer.image;
    const QImage::Format format = target.format();
    if (!buffer.composed || image.IsNull() || target.devicePixelRatio() != 1.0 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)) {
        return false;
    }
    const QRect bounds = QRect(0, 0, image.Width(), image.Height()) & target.rect();
    for (const QRect& exposedRect : exposed) {
        const QRect area = exposedRect & bounds;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const Pixel* from = image.Row(y) + area.left();
            auto* to = reinterpret_cast<Pixel*>(target.scanLine(y)) + area.left();
            // Opaque in either format, as a painted opaque picture would be.
            std::transform(from, from + area.width(), to,
                           [](Pixel pixel) { return pixel | 0xff000000u; });
        }
    }
    return true;
}

} // namespace quarvel
