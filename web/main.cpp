// The page's entry: the game is set up, then main returns and the browser's event
// loop runs everything else. The game lives as long as the page.
#include "web/main_window.h"

int main() {
    static quarvel::MainWindow game;
    game.Start();
    return 0;
}
