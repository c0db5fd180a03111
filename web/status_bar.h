// The status line under the field: best score, score and seconds in three parts, the
// spans of the page's "StatusBar" element.
#pragma once

#include <array>
#include <string>

#include "field/layout.h"

namespace quarvel {

// Places the three parts, each ending at its right edge in field pixels.
void LayoutStatusBar(const std::array<int, StatusPartCount>& edges);
// The three texts, each part in turn.
void SetStatusTexts(const std::array<std::string, StatusPartCount>& texts);

} // namespace quarvel
