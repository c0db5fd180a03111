/*
 * Translates Qt key codes through one stateless switch.
 */
#include "qt/keys.h"

#include <Qt>

#include "core/game_state.h"

namespace quarvel {

int VirtualKeyOf(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Space:
        return KeySpace;
    case Qt::Key_Left:
        return KeyLeft;
    case Qt::Key_Right:
        return KeyRight;
    default:
        // On 0 the window's key handlers pass the event to QWidget.
        return 0;
    }
}

} // namespace quarvel
