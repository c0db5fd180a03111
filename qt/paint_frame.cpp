#include "qt/paint_frame.h"

#include <QImage>
#include <QPainter>

namespace quarvel {

void PaintFrame(QPainter& painter, const BackBuffer& buffer, const QRect& exposed) {
    const Image& image = buffer.image;
    if (!buffer.composed || image.IsNull()) {
        return;
    }
    const QImage view(reinterpret_cast<const uchar*>(image.Bits()), image.Width(), image.Height(),
                      qsizetype(image.Stride()) * qsizetype(sizeof(Pixel)), QImage::Format_RGB32);
    const QRect area = exposed & view.rect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area, view, area);
}

} // namespace quarvel
