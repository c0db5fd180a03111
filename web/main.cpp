// The page's entry: the game is set up, then main returns and the browser's event
// loop runs everything else. The game lives as long as the page.
#include "web/web_game.h"

int main() {
    static quarvel::WebGame game;
    game.Start();
    return 0;
}
