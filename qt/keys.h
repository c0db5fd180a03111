// The toolkit's keys as the rules know them: the three virtual-key codes.
#pragma once

namespace quarvel {

// KeySpace, KeyLeft or KeyRight for a Qt key, or 0 for any other.
int VirtualKeyOf(int qtKey);

} // namespace quarvel
