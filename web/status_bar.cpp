// The status bar's parts are spans that index.html makes; a missing one is passed over.
// What a part already shows is not written again: an unchanged element costs the page
// nothing.
#include "web/status_bar.h"

#include <cstddef>
#include <emscripten.h>

namespace quarvel {
namespace {

// Where each part was placed and what it says; nothing yet at the start.
std::array<int, StatusPartCount> placedEdges{};
bool placed = false;
std::array<std::string, StatusPartCount> shownTexts;
std::array<bool, StatusPartCount> textShown{};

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
    if (placed && edges == placedEdges) {
        return;
    }
    placed = true;
    placedEdges = edges;
    int left = 0;
    for (int part = 0; part < StatusPartCount; ++part) {
        const int right = edges[std::size_t(part)];
        PlaceStatusPart(part, left, StatusPartGap, right - left);
        left = right + StatusPartGap;
    }
}

void SetStatusTexts(const std::array<std::string, StatusPartCount>& texts) {
    for (std::size_t part = 0; part < StatusPartCount; ++part) {
        if (!textShown[part] || texts[part] != shownTexts[part]) {
            SetStatusPartText(int(part), texts[part].c_str());
            shownTexts[part] = texts[part];
            textShown[part] = true;
        }
    }
}

} // namespace quarvel
