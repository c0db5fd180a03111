// The page's elements as the game uses them: the canvas of the field, the pause
// overlay, the status bar and the notice dialog. index.html makes them and gives
// them their look; their sizes, places and texts come from here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "field/layout.h"
#include "field/pixels.h"

namespace quarvel {

// Sizes the field, places the overlay and gives the texts; once, at the start.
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

// The canvas of the field.
class FieldCanvas {
public:
    // Copies the `changed` part of the composed field onto the canvas.
    void Paint(const Image& field, const Rect& changed);

private:
    std::vector<std::uint8_t> bytes_; // the field in the canvas's byte order
    bool painted_ = false;
};

void LayoutStatusParts(const std::array<int, StatusPartCount>& edges);
void SetStatusTexts(const std::array<std::string, StatusPartCount>& texts);

void ShowPauseOverlay(bool shown);

// The modal dialog. Opening it does not wait: the game hears of its closing from
// its own key and click handlers, or from `onNoticeClosed`.
void OpenNotice();
void CloseNotice();

} // namespace quarvel
