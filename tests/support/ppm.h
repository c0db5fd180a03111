// Binary PPM (P6) pictures for tests: simple enough to read without any toolkit,
// and shown by every image viewer.
#pragma once

#include <fstream>
#include <string>

#include "field/pixels.h"

namespace quarvel::testing {

// The picture as opaque pixels, or a null image when the file is not a P6 PPM.
inline Image ReadPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 ||
        width <= 0 || height <= 0) {
        return {};
    }
    in.get(); // the one whitespace before the samples
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char rgb[3];
            if (!in.read(reinterpret_cast<char*>(rgb), 3)) {
                return {};
            }
            image.Set(x, y, 0xff000000u | Pixel(rgb[0]) << 16 | Pixel(rgb[1]) << 8 | rgb[2]);
        }
    }
    return image;
}

inline bool WritePpm(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.Width() << ' ' << image.Height() << "\n255\n";
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const Pixel pixel = image.At(x, y);
            const char rgb[3] = {char(pixel >> 16 & 0xff), char(pixel >> 8 & 0xff),
                                 char(pixel & 0xff)};
            out.write(rgb, 3);
        }
    }
    return bool(out);
}

} // namespace quarvel::testing
