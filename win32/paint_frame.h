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
};

// Makes `dib` of `size`, compatible with `window`, and makes `buffer.image` a view of
// its pixels. False when the system could not make it; the buffer then stays null.
bool AttachDibSection(HWND window, Size size, DibSection& dib, BackBuffer& buffer);

// Copies `area` of the buffer to the same place of the paint context; nothing before
// the first composition.
void PaintFrame(HDC paintContext, const RECT& area, const DibSection& dib);

// The system's window colour as a field pixel.
Pixel WindowColour();

} // namespace quarvel
