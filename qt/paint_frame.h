// Puts the field's back buffer on a Qt surface.
#pragma once

#include <QRect>

#include "field/frame.h"

class QPainter;

namespace quarvel {

// Copies the `exposed` part of the buffer to the painter, whole pixels only, through
// a view over the buffer's pixels (no copy). Nothing before the first composition.
void PaintFrame(QPainter& painter, const BackBuffer& buffer, const QRect& exposed);

} // namespace quarvel
