// The eleven pictures as the program carries them: bitmap resources 101..111 in the
// Korean resource language.
#pragma once

#include <windows.h>

#include "field/sprites.h"

namespace quarvel {

// Slot i from bitmap resource 101 + i of `instance`; a missing or undecodable one is
// a null image, which draws nothing.
void LoadSprites(HINSTANCE instance, SpriteSet& sprites);

} // namespace quarvel
