// The page as the game's window: the field's canvas sized, the whole fitted to the
// browser's window, the pointers on it, and the notice dialog. index.html makes the
// elements and gives them their look; their sizes and texts come from here.
#pragma once

#include <functional>

namespace quarvel {

// Sizes the field and gives the notice its texts; once, at the start.
// `onNoticeClosed` is called when the notice closes, by the game or otherwise.
void SetUpPage(std::function<void()> onNoticeClosed);

// Scales the game by the largest whole number of device pixels that fits the window
// clear of its safe-area insets, or shrinks it smoothly where even one does not fit.
void FitPageToWindow();

enum class PointerKind { Down, Move, Up, Cancel };

// Passes the page's pointers (fingers, pens, the mouse's main button) to `onPointer`
// with where each is across the field, in field pixels. It returns whether the event
// was the game's: the browser then does nothing else with it.
void ListenToPointers(std::function<bool(PointerKind kind, int pointer, double fieldX)> onPointer);

// The modal dialog. Opening it does not wait: the game hears of its closing from
// its own key and click handlers, or from `onNoticeClosed`.
void OpenNotice();
void CloseNotice();

} // namespace quarvel
