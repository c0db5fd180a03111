// Plain loops: the images are a few hundred pixels across.
#include "field/pixels.h"

#include <algorithm>
#include <cstring>

namespace quarvel {

// Joins and clips rectangles, and gives images their memory: either a zeroed block shared by all
// copies, or a view that frees nothing. Both kinds are reached through Row, so the loops go row by
// row and leave the pixels between width and stride alone.
Rect Rect::United(const Rect& other) const {
    if (other.Empty()) {
        // Without this, a union begun from a default Rect, as in ComposeFrame, would stretch to
        // the origin.
        return *this;
    }
    if (Empty()) {
        return other;
    }
    const int left = std::min(x, other.x);
    const int top = std::min(y, other.y);
    return {left, top, std::max(Right(), other.Right()) - left,
            std::max(Bottom(), other.Bottom()) - top};
}

Rect Rect::Intersected(const Rect& other) const {
    const int left = std::max(x, other.x);
    const int top = std::max(y, other.y);
    const int right = std::min(Right(), other.Right());
    const int bottom = std::min(Bottom(), other.Bottom());
    // Edges that only touch share nothing: columns 0 to 9 against 10 to 19 give left 10, right 10.
    if (right <= left || bottom <= top) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

Image::Image(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    owned_.reset(new Pixel[std::size_t(width) * std::size_t(height)]());
    pixels_ = owned_.get();
    width_ = width;
    height_ = height;
    stride_ = width;
}

Image Image::Wrap(Pixel* pixels, int width, int height, int stride) {
    Image image;
    // A stride below the width would make rows overlap.
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width) {
        return image;
    }
    image.pixels_ = pixels;
    image.width_ = width;
    image.height_ = height;
    image.stride_ = stride;
    return image;
}

void Image::Fill(Pixel pixel) {
    for (int y = 0; y < height_; ++y) {
        std::fill_n(Row(y), width_, pixel);
    }
}

Image Image::Copy(const Rect& area) const {
    const Rect part = area.Intersected(Bounds());
    // An area wholly outside gives a 0 by 0 part, hence a null image and no loop.
    Image copy(part.width, part.height);
    for (int y = 0; y < part.height; ++y) {
        std::memcpy(copy.Row(y), Row(part.y + y) + part.x, sizeof(Pixel) * std::size_t(part.width));
    }
    return copy;
}

bool operator==(const Image& a, const Image& b) {
    if (a.Dimensions() != b.Dimensions()) {
        return false;
    }
    // Strides may differ, so only the visible pixels count; two null images are equal.
    for (int y = 0; y < a.height_; ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), sizeof(Pixel) * std::size_t(a.width_)) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace quarvel
