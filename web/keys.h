// Where a key event of the page goes: to the game (Space, Left and Right by their
// codes), to the open notice, or to the browser.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// The virtual-key code the rules know for a key's `code`: 32, 37, 39, or 0.
int VirtualKeyOf(std::string_view code);

struct KeyOutcome {
    int gameKey = 0;      // the key the rules get, 0 for none
    bool dismiss = false; // the notice is to be closed
    bool taken = false;   // the browser does nothing else with it (no scrolling)
};

class KeyRouter {
public:
    // A key-down, auto-repeats included (`repeat`).
    KeyOutcome Down(std::string_view code, bool repeat, bool noticeOpen);
    KeyOutcome Up(std::string_view code, bool noticeOpen);

private:
    // The key that closed the notice: its repeats and its release still belong to it.
    std::string dismissing_;
};

} // namespace quarvel
