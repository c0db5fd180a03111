#include "qt/paint_frame.h"

#include <algorithm>
#include <array>

#include <QImage>
#include <QPainter>
#include <QVarLengthArray>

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
    // The rows found from the first: each scanLine() of a writable image checks
    // whether it must detach it from another first.
    uchar* const bits = target.bits();
    const qsizetype rowBytes = target.bytesPerLine();
    for (const QRect& exposedRect : exposed) {
        const QRect area = exposedRect & bounds;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const Pixel* from = image.Row(y) + area.left();
            auto* to = reinterpret_cast<Pixel*>(bits + y * rowBytes) + area.left();
            // Opaque in either format, as a painted opaque picture would be.
            std::transform(from, from + area.width(), to,
                           [](Pixel pixel) { return pixel | 0xff000000u; });
        }
    }
    return true;
}

namespace {

// The columns of a row, from the first to one past the last. Left uninitialised where
// made: a frame makes some twenty rows of them.
struct Span {
    int first;
    int end;

    friend bool operator<(const Span& a, const Span& b) {
        return a.first < b.first || (a.first == b.first && a.end < b.end);
    }
    friend bool operator==(const Span& a, const Span& b) {
        return a.first == b.first && a.end == b.end;
    }
};
using Spans = std::array<Span, RedrawnPlaces::Most>;

// The columns the places cover between rows `top` and `bottom`, where no place
// begins or ends: left to right, with touching and overlapping spans joined.
std::size_t SpansBetween(const RedrawnPlaces& places, int top, int bottom, Spans& spans) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < places.count; ++i) {
        const Rect& place = places.rects[i];
        if (!place.Empty() && place.y <= top && place.Bottom() >= bottom) {
            spans[count++] = {place.x, place.Right()};
        }
    }
    std::sort(spans.begin(), spans.begin() + count);
    std::size_t joined = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (joined > 0 && spans[i].first <= spans[joined - 1].end) {
            spans[joined - 1].end = std::max(spans[joined - 1].end, spans[i].end);
        } else {
            spans[joined++] = spans[i];
        }
    }
    return joined;
}

} // namespace

QRegion RegionOf(const RedrawnPlaces& places) {
    // The region's own form: rows of rectangles of one height, top to bottom, each
    // row's left to right and apart, and no row the same as a row touching it above.
    constexpr std::size_t MostEdges = 2 * RedrawnPlaces::Most;
    std::array<int, MostEdges> edges{};
    std::size_t edgeCount = 0;
    for (std::size_t i = 0; i < places.count; ++i) {
        const Rect& place = places.rects[i];
        if (!place.Empty()) {
            edges[edgeCount++] = place.y;
            edges[edgeCount++] = place.Bottom();
        }
    }
    std::sort(edges.begin(), edges.begin() + edgeCount);
    edgeCount = std::size_t(std::unique(edges.begin(), edges.begin() + edgeCount) - edges.begin());

    // On the stack and never set up beyond what is used: the most a frame can make.
    QVarLengthArray<QRect, (MostEdges - 1) * RedrawnPlaces::Most> rects;
    Spans above{};
    std::size_t aboveCount = 0; // the row ending at `top`, if any
    qsizetype aboveFirst = 0;   // where its rectangles begin in `rects`
    for (std::size_t edge = 0; edge + 1 < edgeCount; ++edge) {
        const int top = edges[edge];
        const int bottom = edges[edge + 1];
        Spans spans;
        const std::size_t count = SpansBetween(places, top, bottom, spans);
        if (count > 0 && count == aboveCount &&
            std::equal(spans.begin(), spans.begin() + count, above.begin())) {
            for (qsizetype i = aboveFirst; i < rects.size(); ++i) {
                rects[i].setBottom(bottom - 1);
            }
            continue;
        }
        aboveFirst = rects.size();
        for (std::size_t i = 0; i < count; ++i) {
            rects.append(QRect(QPoint(spans[i].first, top), QPoint(spans[i].end - 1, bottom - 1)));
        }
        std::copy_n(spans.begin(), count, above.begin());
        aboveCount = count;
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

} // namespace quarvel
