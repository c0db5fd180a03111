// The composed field goes onto the canvas with one putImageData of the part that changed;
// only the places a composition redrew are turned into the canvas's byte order.
#include "web/paint_frame.h"

#include <cstddef>
#include <emscripten.h>

namespace quarvel {
namespace {

// clang-format off
EM_JS(void, PutPixels,
      (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    // The context and the image over the module's bytes are made once, and again when
    // the module's memory has grown (its buffer is then another one).
    let field = Module.quarvelField;
    if (!field || field.rgba !== rgba || field.pixels.data.buffer !== HEAPU8.buffer) {
        const canvas = document.getElementById("Field");
        const context = canvas && canvas.getContext("2d", {alpha: false});
        if (!context) {
            return;
        }
        const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
        field = Module.quarvelField = {context, rgba, pixels: new ImageData(bytes, width, height)};
    }
    field.context.putImageData(field.pixels, 0, 0, x, y, w, h);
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

void FieldCanvas::Take(const Image& field, const RedrawnPlaces& redrawn) {
    width_ = field.Width();
    height_ = field.Height();
    bytes_.resize(std::size_t(width_) * std::size_t(height_) * 4);
    for (std::size_t i = 0; i < redrawn.count; ++i) {
        ToCanvasBytes(field, redrawn.rects[i].Intersected(field.Bounds()), bytes_.data());
    }
}

void FieldCanvas::Paint(const Rect& changed) {
    const Rect area = changed.Intersected({0, 0, width_, height_});
    if (area.Empty()) {
        return;
    }
    PutPixels(bytes_.data(), width_, height_, area.x, area.y, area.width, area.height);
    if (!painted_) {
        painted_ = true;
        MarkFirstFrame();
    }
}

} // namespace quarvel
