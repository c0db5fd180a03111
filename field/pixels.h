// The field's own small image types: 32-bit 0xAARRGGBB pixels in rows, a size and a
// rectangle. Every front end puts these pixels on its screen in its own way.
#pragma once

#include <cstdint>
#include <memory>

namespace quarvel {

using Pixel = std::uint32_t; // 0xAARRGGBB

struct Size {
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Size& a, const Size& b) {
        return a.width == b.width && a.height == b.height;
    }
    friend bool operator!=(const Size& a, const Size& b) { return !(a == b); }
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return width <= 0 || height <= 0; }
    int Right() const { return x + width; } // one past the last column
    int Bottom() const { return y + height; }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect United(const Rect& other) const;
    // The common part, or an empty rectangle.
    Rect Intersected(const Rect& other) const;

    friend bool operator==(const Rect& a, const Rect& b) {
        return (a.Empty() && b.Empty()) ||
               (a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height);
    }
    friend bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

// Rows of pixels `Stride()` pixels apart, owned or a view over someone else's memory
// (a DIB section, a canvas buffer). Copies share the pixels, as handles do.
class Image {
public:
    Image() = default;
    Image(int width, int height);
    // A view over `pixels`, which must outlive every copy of the image.
    static Image Wrap(Pixel* pixels, int width, int height, int stride);

    bool IsNull() const { return pixels_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    Size Dimensions() const { return {width_, height_}; }
    Rect Bounds() const { return {0, 0, width_, height_}; }

    Pixel* Bits() { return pixels_; }
    const Pixel* Bits() const { return pixels_; }
    Pixel* Row(int y) { return pixels_ + std::ptrdiff_t(y) * stride_; }
    const Pixel* Row(int y) const { return pixels_ + std::ptrdiff_t(y) * stride_; }
    Pixel At(int x, int y) const { return Row(y)[x]; }
    void Set(int x, int y, Pixel pixel) { Row(y)[x] = pixel; }

    void Fill(Pixel pixel);
    // An owned copy of the part `area` (clipped to the image).
    Image Copy(const Rect& area) const;
    Image Copy() const { return Copy(Bounds()); }

    // Equal sizes and equal pixels.
    friend bool operator==(const Image& a, const Image& b);
    friend bool operator!=(const Image& a, const Image& b) { return !(a == b); }

private:
    std::shared_ptr<Pixel[]> owned_;
    Pixel* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
};

} // namespace quarvel
