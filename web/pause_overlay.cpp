// The overlay is an element that index.html makes and styles, hidden; a missing one is
// passed over. Its state is written only when it changes.
#include "web/pause_overlay.h"

#include <emscripten.h>
#include <string>

#include "field/layout.h"
#include "field/texts.h"

namespace quarvel {
namespace {

// clang-format off
EM_JS(void, PlaceOverlay, (int x, int y, int width, int height, const char* text), {
    const overlay = document.getElementById("PauseChild");
    if (overlay) {
        overlay.style.left = x + "px";
        overlay.style.top = y + "px";
        overlay.style.width = width + "px";
        overlay.style.height = height + "px";
        overlay.textContent = UTF8ToString(text);
    }
});

EM_JS(void, SetOverlayShown, (bool shown), {
    const overlay = document.getElementById("PauseChild");
    if (overlay) {
        overlay.hidden = !shown;
    }
});
// clang-format on

bool shown = false;

void Show(bool show) {
    if (show != shown) {
        shown = show;
        SetOverlayShown(show);
    }
}

} // namespace

void CreatePauseOverlay() {
    PlaceOverlay(PauseOverlayRect.x, PauseOverlayRect.y, PauseOverlayRect.width,
                 PauseOverlayRect.height, std::string(PauseText).c_str());
}

void ShowPauseOverlay() {
    Show(true);
}

void HidePauseOverlay() {
    Show(false);
}

} // namespace quarvel
