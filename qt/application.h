// The game as a program: refuse politely without a graphical display, otherwise
// start the toolkit, open the window and run until it is closed.
#pragma once

#include <functional>

class QWidget;

namespace quarvel {

// The exit code: 0 after the window closed, 1 without a display. `beforeShow` sees
// the window once it is made and before it is shown.
int RunQuarvel(int argc, char** argv, const std::function<void(QWidget&)>& beforeShow = {});

} // namespace quarvel
