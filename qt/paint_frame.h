// Puts the field's back buffer on a Qt surface.
#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

#include "field/frame.h"

class QPainter;

namespace quarvel {

// A QImage over the image's pixels, without a copy, read-only; it must not outlive them.
QImage ViewOf(const Image& image);

// Copies the `exposed` part of the buffer to the painter, rectangle by rectangle,
// whole pixels only, through a view over the buffer's pixels (no copy). Nothing before
// the first composition.
void PaintFrame(QPainter& painter, const BackBuffer& buffer, const QRegion& exposed);

// Writes the `exposed` part of the composed buffer straight into `target`, pixel for
// pixel at the same places, as PaintFrame would paint it there. Only a surface of the
// buffer's own grid takes it (one device pixel per pixel, 32-bit RGB, with or without
// alpha); for any other, or before the first composition, it writes nothing and
// answers false.
bool CopyFrame(QImage& target, const BackBuffer& buffer, const QRegion& exposed);

// The pixels of a composition's redrawn places as a region: the very region their
// union would make, rectangle for rectangle, built in one sweep down the places
// rather than by a union per place, each of which allocates and merges the whole.
QRegion RegionOf(const RedrawnPlaces& places);

} // namespace quarvel
