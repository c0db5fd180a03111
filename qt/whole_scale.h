// The field's pixels stay square and crisp only when each becomes a whole number of
// device pixels. The toolkit rounds the factor it derives from the screen's density,
// but takes the factors given in its environment as they are: those are rounded here,
// before it starts, the same way (halves up, never below 1).
#pragma once

#include <string>

namespace quarvel {

// "1.5" -> "2", "1.25" -> "1", "0.5" -> "1"; a value that is not a number is kept.
std::string WholeScaleFactor(const std::string& factor);

// Each factor of a QT_SCREEN_SCALE_FACTORS list ("1.5;2" or "HDMI-1=1.5;DP-1=2").
std::string WholeScreenScaleFactors(const std::string& factors);

// Rounds QT_SCALE_FACTOR and QT_SCREEN_SCALE_FACTORS and has the toolkit round the
// screen's own factor too, whatever QT_SCALE_FACTOR_ROUNDING_POLICY said. Changes
// only variables that are set; call before the application and any other thread.
void KeepScaleWhole();

} // namespace quarvel
