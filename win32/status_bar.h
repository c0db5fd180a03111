// The status window along the bottom of the main window: best score, score and
// seconds in three equal parts.
#pragma once

#include <windows.h>

#include "core/game_state.h"

namespace quarvel {

// Along the bottom of `mainWindow`, its texts drawn at the field's `scale`.
HWND CreateStatusBar(HWND mainWindow, int scale);

// Parts ending at a third, two thirds and three thirds of `clientWidth`, then the
// texts.
void LayoutStatusBar(HWND statusBar, int clientWidth, const GameState& state);

void RefreshStatus(HWND statusBar, const GameState& state);

} // namespace quarvel
