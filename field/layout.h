// Where things are in the main window's client area, for every front end.
#pragma once

#include <array>

#include "field/pixels.h"

namespace quarvel {

// The client area that holds the field, above the status bar's place.
inline constexpr int FieldWidth = 244;
inline constexpr int FieldHeight = 375;
inline constexpr Size FieldSize = {FieldWidth, FieldHeight};

// The "PauseChild" box over the upper half of the field.
inline constexpr Rect PauseOverlayRect = {25, 100, 200, 100};

inline constexpr int StatusPartCount = 3;

// The space between one status part's frame and the next, and above the frames.
inline constexpr int StatusPartGap = 2;

// Right edges of the three equal status parts: a, 2a and 3a, a being a third of
// the client width.
constexpr std::array<int, StatusPartCount> StatusPartEdges(int clientWidth) {
    const int a = clientWidth / 3;
    return {a, 2 * a, 3 * a};
}

} // namespace quarvel
