#!/usr/bin/env python3
"""Two games at once with one data folder, on one X server. Game B starts from a best
of 1000, game A from 12; B is hit first, then A: Score.ini keeps 1000, and A's status
bar shows 1000 from its next new game on, as B's does.

usage: two_games_e2e.py QUARVEL"""

import os
import subprocess
import sys

from xdesk import Checks, Desktop, run_checked, wait_for

FIELD_BOTTOM = 345
LOWER, HIGHER = 12, 1000

check = Checks()


def score_text(best):
    return "[RankScore]\nScore=%d\n" % best


def status_strip(picture):
    return picture.rows(FIELD_BOTTOM + 5, picture.height)


def main():
    quarvel = sys.argv[1]
    desk = Desktop(with_sound=False, screen="800x600x24")
    games = []
    try:
        folder = os.path.join(desk.env["XDG_DATA_HOME"], "Quarvel")
        score_file = os.path.join(folder, "Score.ini")
        os.makedirs(folder)

        def write_best(best):
            with open(score_file, "w") as out:
                out.write(score_text(best))

        def read_file():
            with open(score_file) as stored:
                return stored.read()

        def start(others):
            games.append(subprocess.Popen([quarvel], env=desk.env, cwd=desk.folder,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

            def new_window():
                found = desk.run("xdotool", "search", "--onlyvisible", "--name", "^Quarvel$",
                                 check=False).split()
                return next((window for window in found if window not in others), None)
            window = wait_for(new_window, 10)
            check(window is not None, "game %d opens its window" % len(games))
            return window

        def shown_status(window):
            """The status strip once its texts are drawn."""
            return wait_for(lambda: (lambda strip: strip if any(sum(p) < 300 for p in strip)
                                     else None)(status_strip(desk.capture(window))), 5)

        def play_to_hit(window, name):
            desk.focus(window)
            desk.key("space")
            notice = desk.find_window("알림", timeout=60)
            check(notice is not None, "game %s is played to a hit" % name)
            return notice

        def dismiss_and_pause(window, notice):
            """A new game, paused at once: its status bar stays as the new game shows it."""
            desk.focus(notice)
            desk.key("space")
            check(wait_for(lambda: desk.find_window("알림", timeout=0.1) is None, 5),
                  "the notice is dismissed")
            desk.focus(window)
            desk.key("space", "space")
            # The overlay blinks on within a second or so of the pause.
            return wait_for(lambda: (lambda p: p if p.at(25, 100) == (0, 0, 0) else None)(
                desk.capture(window)), 3)

        write_best(LOWER)
        game_a = start([])
        write_best(HIGHER)
        game_b = start([game_a])
        # Side by side, so that each is seen whole.
        desk.run("xdotool", "windowmove", "--sync", game_b, "400", "0")
        idle_a, idle_b = shown_status(game_a), shown_status(game_b)
        check(idle_a is not None and idle_b is not None, "both status bars show their texts")
        check(idle_a != idle_b, "the two status bars differ in the best score they show")

        notice = play_to_hit(game_b, "B")
        check(read_file() == score_text(HIGHER), "B's hit saves its best, %d" % HIGHER)
        paused_b = dismiss_and_pause(game_b, notice)
        check(paused_b is not None, "B starts a new game and pauses it")

        notice = play_to_hit(game_a, "A")
        saved = read_file()
        check(saved == score_text(HIGHER),
              "A's hit, its own best far lower, leaves the higher best in the file: %r" % saved)
        paused_a = dismiss_and_pause(game_a, notice)
        check(paused_a is not None, "A starts a new game and pauses it")
        check(status_strip(paused_a) == status_strip(paused_b),
              "A's status bar shows the best score %d, as B's does" % HIGHER)

        for window, game in zip((game_a, game_b), games):
            desk.close_window(window)
            check(game.wait(10) == 0, "closing a window ends its game with exit code 0")
        check(read_file() == saved, "closing the games saved nothing")
    finally:
        for game in games:
            if game.poll() is None:
                game.kill()
                game.wait()
        desk.stop()
    print("%d passed, 0 failed" % check.passed)


if __name__ == "__main__":
    run_checked(main)
