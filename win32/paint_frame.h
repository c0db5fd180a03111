// The back buffer's pixels live in a 32-bit DIB section, so that the composed field
// goes onto the window with one BitBlt.
#pragma once

#include <windows.h>

#include "field/frame.h"
#include "field/pixels.h"

namespace quarvel {

// Made once, at the first composition, and kept until the process ends.
struct DibSection {
    HDC context = nullptr; // a memory context with `bitmap` selected
    HBITMAP bitmap = nullptr;
    int scale = 1; // window pixels per field pixel, across and down
};

// How many screen pixels each field pixel takes: 1, or the whole part of the system's
// scale from 200 % on, so that the field is never blurred and the texts the system
// draws larger still fit beside it.
int FieldScale();

// Makes `dib` of `size` field pixels, compatible with `window`, and makes `buffer.image`
// a view of its pixels. False when the system could not make it; the buffer then stays null.
bool AttachDibSection(HWND window, Size size, DibSection& dib, BackBuffer& buffer);

// Copies the buffer's pixels under `area` of the paint context, each `dib.scale` times
// across and down; nothing before the first composition.
void PaintFrame(HDC paintContext, const RECT& area, const DibSection& dib);

// The system's window colour as a field pixel.
Pixel WindowColour();

} // namespace quarvel
