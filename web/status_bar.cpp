// The status bar's parts are spans that index.html makes; a missing one is passed over.
#include "web/status_bar.h"

#include <cstddef>
#include <emscripten.h>

namespace quarvel {
namespace {

// clang-format off
EM_JS(void, PlaceStatusPart, (int part, int left, int top, int width), {
    const bar = document.getElementById("StatusBar");
    const element = bar && bar.children[part];
    if (element) {
        element.style.left = left + "px";
        element.style.top = top + "px";
        element.style.width = width + "px";
        element.hidden = width <= 0;
    }
});

EM_JS(void, SetStatusPartText, (int part, const char* text), {
    const bar = document.getElementById("StatusBar");
    const element = bar && bar.children[part];
    if (element) {
        element.textContent = UTF8ToString(text);
    }
});
// clang-format on

} // namespace

void LayoutStatusBar(const std::array<int, StatusPartCount>& edges) {
    int left = 0;
    for (int part = 0; part < StatusPartCount; ++part) {
        const int right = edges[std::size_t(part)];
        PlaceStatusPart(part, left, StatusPartGap, right - left);
        left = right + StatusPartGap;
    }
}

void SetStatusTexts(const std::array<std::string, StatusPartCount>& texts) {
    for (int part = 0; part < StatusPartCount; ++part) {
        SetStatusPartText(part, texts[std::size_t(part)].c_str());
    }
}

} // namespace quarvel
