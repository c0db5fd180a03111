// While the notice is open every key goes to it, and only a fresh press of Space,
// Enter or Escape closes it; that key's repeats and release stay the notice's, so that
// the key that closed it does not start a game.
#include "web/keys.h"

#include "core/game_state.h"

namespace quarvel {
namespace {

bool ClosesNotice(std::string_view code) {
    return code == "Space" || code == "Enter" || code == "NumpadEnter" || code == "Escape";
}

} // namespace

int VirtualKeyOf(std::string_view code) {
    if (code == "Space") {
        return KeySpace;
    }
    if (code == "ArrowLeft") {
        return KeyLeft;
    }
    if (code == "ArrowRight") {
        return KeyRight;
    }
    return 0;
}

KeyOutcome KeyRouter::Down(std::string_view code, bool repeat, bool noticeOpen) {
    if (!dismissing_.empty() && code == dismissing_) {
        if (repeat) {
            return {0, false, true};
        }
        dismissing_.clear(); // a fresh press: its release went elsewhere (focus lost)
    }
    if (noticeOpen) {
        if (!repeat && ClosesNotice(code)) {
            dismissing_ = code;
            return {0, true, true};
        }
        return {0, false, VirtualKeyOf(code) != 0 || ClosesNotice(code)};
    }
    const int key = VirtualKeyOf(code);
    return {key, false, key != 0};
}

KeyOutcome KeyRouter::Up(std::string_view code, bool noticeOpen) {
    if (!dismissing_.empty() && code == dismissing_) {
        dismissing_.clear();
        return {0, false, true};
    }
    const int key = VirtualKeyOf(code);
    if (noticeOpen) {
        return {0, false, key != 0 || ClosesNotice(code)};
    }
    return {key, false, key != 0};
}

} // namespace quarvel
