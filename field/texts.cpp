/*
 * Turns the state's numbers into display strings, one printf format per status part.
 */
#include "field/texts.h"

#include <cstdio>

namespace quarvel {

std::array<std::string, StatusPartCount> StatusTexts(const GameState& state) {
    // Same order as StatusFormats: only the index pairs a value with its format.
    const std::array<int, StatusPartCount> values = {state.best, state.score, state.seconds};
    std::array<std::string, StatusPartCount> texts;
    for (std::size_t part = 0; part < texts.size(); ++part) {
        char text[64];
        std::snprintf(text, sizeof text, StatusFormats[part], values[part]);
        texts[part] = text;
    }
    return texts;
}

} // namespace quarvel
