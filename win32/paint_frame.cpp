/*
 * Creates the bitmap that the field is composed into and copies it to the window, enlarged by a
 * whole factor. AttachDibSection has to succeed before PaintFrame draws anything, and it leaves
 * dib.scale as the caller set it. The buffer's image and the memory context share the same pixels,
 * so what is drawn into the image needs no transfer before painting.
 */
#include "win32/paint_frame.h"

namespace quarvel {

bool AttachDibSection(HWND window, Size size, DibSection& dib, BackBuffer& buffer) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = -size.height; // top row first, as the field's rows are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32; // blue, green, red, unused: a little-endian 0xAARRGGBB
    info.bmiHeader.biCompression = BI_RGB;

    const HDC windowContext = ::GetDC(window);
    void* bits = nullptr;
    const HBITMAP bitmap =
        ::CreateDIBSection(windowContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC context = bitmap != nullptr ? ::CreateCompatibleDC(windowContext) : nullptr;
    ::ReleaseDC(window, windowContext);
    // Covers both failures: no bitmap, or a bitmap without a context, which is then deleted. `dib`
    // and `buffer` are written only after this point, so a failure leaves them as they were.
    if (context == nullptr) {
        if (bitmap != nullptr) {
            ::DeleteObject(bitmap);
        }
        return false;
    }
    ::SelectObject(context, bitmap);
    dib.context = context;
    dib.bitmap = bitmap;
    // The last argument is the row stride in pixels; at 32 bits a pixel the rows of a DIB have no
    // padding, so it equals the width. The view is valid only as long as the bitmap exists.
    buffer.image = Image::Wrap(static_cast<Pixel*>(bits), size.width, size.height, size.width);
    return true;
}

int FieldScale() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // Whole division drops the fraction: 144 DPI gives 1, 192 gives 2 and 240 still gives 2. The
    // result never falls below 1, so it can be used as a divisor.
    return dpi >= 2 * USER_DEFAULT_SCREEN_DPI ? dpi / USER_DEFAULT_SCREEN_DPI : 1;
}

void PaintFrame(HDC paintContext, const RECT& area, const DibSection& dib) {
    if (dib.context == nullptr) {
        return;
    }
    if (dib.scale == 1) {
        ::BitBlt(paintContext, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 dib.context, area.left, area.top, SRCCOPY);
        return;
    }
    // Whole field pixels covering the area, each drawn as a square of window pixels.
    const int s = dib.scale;
    // The left and top edges round down and the right and bottom edges round up, so a partly
    // covered field pixel is drawn whole. At scale 2 an area from 3 to 7 becomes field pixels 1 to
    // 4, drawn over window pixels 2 to 8.
    const int left = area.left / s;
    const int top = area.top / s;
    const int right = (area.right + s - 1) / s;
    const int bottom = (area.bottom + s - 1) / s;
    ::StretchBlt(paintContext, left * s, top * s, (right - left) * s, (bottom - top) * s,
                 dib.context, left, top, right - left, bottom - top, SRCCOPY);
}

Pixel WindowColour() {
    const COLORREF colour = ::GetSysColor(COLOR_WINDOW);
    // COLORREF keeps red in its lowest byte while Pixel has it above green and blue, so the
    // channels are swapped round: 0x00332211 becomes 0xff112233.
    return 0xff000000u | (Pixel(GetRValue(colour)) << 16) | (Pixel(GetGValue(colour)) << 8) |
           Pixel(GetBValue(colour));
}

} // namespace quarvel
