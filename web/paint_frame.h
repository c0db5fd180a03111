// Puts the field's back buffer on the page's canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "field/frame.h"
#include "field/pixels.h"

namespace quarvel {

// The canvas of the field, and its copy of the field in the canvas's byte order.
class FieldCanvas {
public:
    // Brings the copy up to date where a composition of `field` redrew it.
    void Take(const Image& field, const RedrawnPlaces& redrawn);
    // Puts the copy's `changed` part on the canvas, in one putImageData.
    void Paint(const Rect& changed);

private:
    std::vector<std::uint8_t> bytes_;
    int width_ = 0;
    int height_ = 0;
    bool painted_ = false;
};

} // namespace quarvel
