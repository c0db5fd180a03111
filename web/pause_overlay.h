// The "PauseChild" box over the upper half of the field, showing "PAUSE".
#pragma once

namespace quarvel {

// Places the page's hidden box at PauseOverlayRect of the field and gives it its word.
void CreatePauseOverlay();
void ShowPauseOverlay();
void HidePauseOverlay();

} // namespace quarvel
