// The page's elements, reached through a few lines of JavaScript each. A missing
// element is passed over: the game plays on with whatever the page has.
#include "web/page.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <string>
#include <utility>

#include "field/layout.h"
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
      (int width, int height, const char* caption, const char* notice),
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
    // Written only when it changes: an unchanged style costs no style recalculation.
    const transform = "translate(" + left / ratio + "px, " + top / ratio + "px) scale(" +
                      scale / ratio + ")";
    if (Module.quarvelTransform !== transform) {
        Module.quarvelTransform = transform;
        game.style.transform = transform;
    }
    if (game.classList.contains("Shrunk") == whole) {
        game.classList.toggle("Shrunk", !whole);
    }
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

} // namespace

void SetUpPage(std::function<void()> onNoticeClosed) {
    noticeClosed = std::move(onNoticeClosed);
    SetUpElements(FieldWidth, FieldHeight, std::string(NoticeCaption).c_str(),
                  std::string(NoticeText).c_str());
    emscripten_set_window_title(std::string(WindowTitle).c_str());
}

void FitPageToWindow() {
    FitGame();
}

void ListenToPointers(std::function<bool(PointerKind kind, int pointer, double fieldX)> onPointer) {
    pointerHeard = std::move(onPointer);
    AddPointerListeners();
}

void OpenNotice() {
    OpenDialog();
}

void CloseNotice() {
    CloseDialog();
}

} // namespace quarvel
