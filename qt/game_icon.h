// The window's icon: the standing player, as in the installed icons.
#pragma once

#include <QIcon>
#include <QImage>

#include "field/pixels.h"

namespace quarvel {

// The sizes offered to the window system.
inline constexpr int GameIconSizes[] = {32, 64};

// The picture scaled up by the largest whole number that fits, so that every pixel
// stays a crisp square, centred on a transparent square of each size.
QImage GameIconImage(const Image& standing, int size);
QIcon GameIcon(const Image& standing);

} // namespace quarvel
