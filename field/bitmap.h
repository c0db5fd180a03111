// Decodes the sprites' file format: uncompressed 4-bit BMP with a colour palette.
#pragma once

#include <QByteArray>
#include <QImage>

namespace quarvel {

// A 32-bit RGB image of the bitmap, or a null image for anything that is not a
// whole 4-bit uncompressed BMP.
QImage DecodeBitmap(const QByteArray& bytes);

} // namespace quarvel
