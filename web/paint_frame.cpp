// The composed field goes onto the canvas with putImageData of the part that changed.
#include "web/paint_frame.h"

#include <cstddef>
#include <emscripten.h>

namespace quarvel {
namespace {

// clang-format off
EM_JS(void, PutPixels,
      (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    const canvas = document.getElementById("Field");
    const context = canvas && canvas.getContext("2d", {alpha: false});
    if (!context) {
        return;
    }
    const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                                 width, height);
    context.putImageData(pixels, 0, 0, x, y, w, h);
});

EM_JS(void, MarkFirstFrame, (), { performance.mark("quarvel-first-frame"); });
// clang-format on

// The canvas takes bytes in the order red, green, blue, alpha.
void ToCanvasBytes(const Image& field, const Rect& area, std::uint8_t* bytes) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        const Pixel* from = field.Row(y) + area.x;
        std::uint8_t* to =
            bytes + (std::size_t(y) * std::size_t(field.Width()) + std::size_t(area.x)) * 4;
        for (int x = 0; x < area.width; ++x, ++from, to += 4) {
            to[0] = std::uint8_t(*from >> 16);
            to[1] = std::uint8_t(*from >> 8);
            to[2] = std::uint8_t(*from);
            to[3] = std::uint8_t(*from >> 24);
        }
    }
}

} // namespace

void FieldCanvas::Paint(const Image& field, const Rect& changed) {
    const Rect area = changed.Intersected(field.Bounds());
    if (area.Empty()) {
        return;
    }
    bytes_.resize(std::size_t(field.Width()) * std::size_t(field.Height()) * 4);
    ToCanvasBytes(field, area, bytes_.data());
    PutPixels(bytes_.data(), field.Width(), field.Height(), area.x, area.y, area.width,
              area.height);
    if (!painted_) {
        painted_ = true;
        MarkFirstFrame();
    }
}

} // namespace quarvel
