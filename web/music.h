// The background music: the tune rendered at build time (BGM.ogg), decoded once and
// played as a seamless loop through Web Audio. Started once; the game never touches it
// again.
#pragma once

namespace quarvel {

// A browser lets a page sound only after the player's first key, click or tap, so the
// music starts at that gesture. Without the file, or where it cannot be decoded or
// played, the game is silent. Returns at once.
void StartMusic();

} // namespace quarvel
