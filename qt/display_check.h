// Before the toolkit starts: can any display it would try be reached? The toolkit
// itself aborts when it finds none, so the game asks first and can say why in a line.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

// The platforms the toolkit tries, in its order: those named by -platform or
// QT_QPA_PLATFORM (without their options), else Wayland then X when WAYLAND_DISPLAY
// or XDG_SESSION_TYPE=wayland shows a Wayland session, else X alone.
std::vector<std::string> PlatformsToTry(int argc, char** argv);

// True when the choice of platform was made by the user rather than by the toolkit.
bool PlatformNamed(int argc, char** argv);

// Empty when one of the platforms can be reached: the X display accepts a connection,
// the Wayland socket exists and listens, or the platform needs no display (any other
// name is left to the toolkit). Otherwise why not, in one line.
std::string DisplayProblem(int argc, char** argv);

} // namespace quarvel
