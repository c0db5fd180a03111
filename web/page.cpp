// The page's elements, reached through a few lines of JavaScript each. A missing
// element is passed over: the game plays on with whatever the page has.
#include "web/page.h"

#include <cstdint>
#include <emscripten.h>
#include <utility>

#include "field/texts.h"

namespace quarvel {
namespace {

std::function<void()> noticeClosed;
std::function<bool(PointerKind, int, double)> pointerHeard;

} // namespace
} // namespace quarvel

// Called by the notice's close event.
extern "C" EMSCRIPTEN_KEEPALIVE void QuarvelNoticeClosed() {
    if (quarvel::noticeClosed) {
        quarvel::noticeClosed();
    }
}

// Called by the page's pointer events; `kind` is a PointerKind.
extern "C" EMSCRIPTEN_KEEPALIVE bool QuarvelPointer(int kind, int pointer, double fieldX) {
    return quarvel::pointerHeard &&
           quarvel::pointerHeard(static_cast<quarvel::PointerKind>(kind), pointer, fieldX);
}

namespace quarvel {
namespace {

// clang-format off

EM_JS(void, SetUpElements,
      (int width, int height, int overlayX, int overlayY, int overlayWidth, int overlayHeight,
       const char* pauseText, const char* caption, const char* notice),
      {
          const game = document.getElementById("Quarvel");
          const canvas = document.getElementById("Field");
          if (game && canvas) {
              game.style.width = width + "px";
              canvas.width = width;
              canvas.height = height;
              canvas.style.width = width + "px";
              canvas.style.height = height + "px";
          }
          const overlay = document.getElementById("PauseChild");
          if (overlay) {
              overlay.style.left = overlayX + "px";
              overlay.style.top = overlayY + "px";
              overlay.style.width = overlayWidth + "px";
              overlay.style.height = overlayHeight + "px";
              overlay.textContent = UTF8ToString(pauseText);
          }
          const dialog = document.getElementById("Notice");
          if (dialog) {
              document.getElementById("NoticeCaption").textContent = UTF8ToString(caption);
              document.getElementById("NoticeText").textContent = UTF8ToString(notice);
              dialog.addEventListener("cancel", function(event) { event.preventDefault(); });
              // The close event comes a moment after the closing; by then the next
              // notice of the same fall pass may be open, and it stays open.
              dialog.addEventListener("close", function() {
                  if (!dialog.open) {
                      _QuarvelNoticeClosed();
                  }
              });
          }
      });

EM_JS(void, FitGame, (), {
    const game = document.getElementById("Quarvel");
    if (!game) {
        return;
    }
    // The room is the viewport less its safe-area insets (notches, rounded corners).
    const room = document.getElementById("Room");
    const box = room ? room.getBoundingClientRect()
                     : new DOMRect(0, 0, window.innerWidth, window.innerHeight);
    const ratio = window.devicePixelRatio || 1;
    const width = game.offsetWidth;
    const height = game.offsetHeight;
    const fit = Math.min(box.width * ratio / width, box.height * ratio / height);
    // Whole device pixels keep the small pictures sharp; where not even one fits, a
    // smooth shrink still shows the whole window.
    const whole = fit >= 1;
    const scale = whole ? Math.floor(fit) : fit;
    let left = box.left * ratio + (box.width * ratio - width * scale) / 2;
    let top = box.top * ratio + (box.height * ratio - height * scale) / 2;
    if (whole) {
        left = Math.floor(left);
        top = Math.floor(top);
    }
    game.style.transform = "translate(" + left / ratio + "px, " + top / ratio + "px) scale(" +
                           scale / ratio + ")";
    game.classList.toggle("Shrunk", !whole);
});

EM_JS(void, AddPointerListeners, (), {
    const canvas = document.getElementById("Field");
    if (!canvas) {
        return;
    }
    // In the order of PointerKind.
    const kinds = ["pointerdown", "pointermove", "pointerup", "pointercancel"];
    let touchTaken = false;
    const heard = function(event) {
        if (event.type == "pointerdown" && event.button != 0) {
            return;
        }
        const box = canvas.getBoundingClientRect();
        const x = (event.clientX - box.left) * canvas.width / box.width;
        const taken = _QuarvelPointer(kinds.indexOf(event.type), event.pointerId, x);
        if (event.type == "pointerdown" && event.pointerType == "touch") {
            touchTaken = taken;
        }
        if (!taken) {
            return;
        }
        event.preventDefault();
        // Its release comes here even where it is let go outside the page.
        if (event.type == "pointerdown" && event.target.setPointerCapture) {
            event.target.setPointerCapture(event.pointerId);
        }
    };
    for (const kind of kinds) {
        document.addEventListener(kind, heard);
    }
    // A touch the game took (its pointer events come first) is no gesture of the
    // browser's. Said at its start, the browser does not hold the page's timeouts back
    // for a gesture to come, as it otherwise does for some 100 ms at every touch.
    document.addEventListener("touchstart", function(event) {
        if (touchTaken) {
            event.preventDefault();
        }
    }, {passive: false});
    // A long press opens no menu.
    document.addEventListener("contextmenu", function(event) { event.preventDefault(); });
});

EM_JS(void, PutPixels,
      (const std::uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    const canvas = document.getElementById("Field");
    const context = canvas && canvas.getContext("2d", {alpha: false});
    if (!context) {
        return;
    }
    const pixels = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                                 width, height);
    context.putImageData(pixels, 0, 0, x, y, w, h);
});

EM_JS(void, MarkFirstFrame, (), { performance.mark("quarvel-first-frame"); });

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

EM_JS(void, SetOverlayShown, (bool shown), {
    const overlay = document.getElementById("PauseChild");
    if (overlay) {
        overlay.hidden = !shown;
    }
});

EM_JS(void, OpenDialog, (), {
    const dialog = document.getElementById("Notice");
    if (dialog && !dialog.open) {
        dialog.showModal();
    }
});

EM_JS(void, CloseDialog, (), {
    const dialog = document.getElementById("Notice");
    if (dialog && dialog.open) {
        dialog.close();
    }
});
// clang-format on

// The canvas takes bytes in the order red, green, blue, alpha.
void ToCanvasBytes(const Image& field, const Rect& area, std::uint8_t* bytes) {
    for (int y = area.y; y < area.y + area.height; ++y) {
        const Pixel* from = field.Row(y) + area.x;
        std::uint8_t* to =
            bytes + (std::size_t(y) * std::size_t(field.Width()) + std::size_t(area.x)) * 4;
        for (int x = 0; x < area.width; ++x, ++from, to += 4) {
            to[0] = std::uint8_t(*from >> 16);
            to[1] = std::uint8_t(*from >> 8);
            to[2] = std::uint8_t(*from);
            to[3] = std::uint8_t(*from >> 24);
        }
    }
}

} // namespace

void SetUpPage(std::function<void()> onNoticeClosed) {
    noticeClosed = std::move(onNoticeClosed);
    SetUpElements(FieldWidth, FieldHeight, PauseOverlayRect.x, PauseOverlayRect.y,
                  PauseOverlayRect.width, PauseOverlayRect.height, std::string(PauseText).c_str(),
                  std::string(NoticeCaption).c_str(), std::string(NoticeText).c_str());
    emscripten_set_window_title(std::string(WindowTitle).c_str());
}

void FitPageToWindow() {
    FitGame();
}

void ListenToPointers(std::function<bool(PointerKind kind, int pointer, double fieldX)> onPointer) {
    pointerHeard = std::move(onPointer);
    AddPointerListeners();
}

void FieldCanvas::Paint(const Image& field, const Rect& changed) {
    const Rect area = changed.Intersected(field.Bounds());
    if (area.Empty()) {
        return;
    }
    bytes_.resize(std::size_t(field.Width()) * std::size_t(field.Height()) * 4);
    ToCanvasBytes(field, area, bytes_.data());
    PutPixels(bytes_.data(), field.Width(), field.Height(), area.x, area.y, area.width,
              area.height);
    if (!painted_) {
        painted_ = true;
        MarkFirstFrame();
    }
}

void LayoutStatusParts(const std::array<int, StatusPartCount>& edges) {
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

void ShowPauseOverlay(bool shown) {
    SetOverlayShown(shown);
}

void OpenNotice() {
    OpenDialog();
}

void CloseNotice() {
    CloseDialog();
}

} // namespace quarvel
