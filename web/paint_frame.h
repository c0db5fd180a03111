// Puts the field's back buffer on the page's canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "field/pixels.h"

namespace quarvel {

// The canvas of the field.
class FieldCanvas {
public:
    // Copies the `changed` part of the composed field onto the canvas.
    void Paint(const Image& field, const Rect& changed);

private:
    std::vector<std::uint8_t> bytes_; // the field in the canvas's byte order
    bool painted_ = false;
};

} // namespace quarvel
