#!/usr/bin/env python3
"""End to end, black box: quarvel.exe under Wine with a Score.ini that Notepad saved as
"Unicode" (UTF-16LE with its byte-order mark), another section around the best score,
and a temporary that a killed game left beside it. The status bar shows the stored best
score; after a hit that raised it, the file is UTF-16LE with its mark, every other
line as it was, and the temporary is gone.

With --two-games: two copies of quarvel.exe at once in one Wine prefix, A started from
a best of 12, then B from 1000. B is hit and closed (Wine without a window manager
gives the keys to the window on top), then A is hit: Score.ini keeps 1000, and A's
status bar shows 1000 from its next new game on.

    win32_score_e2e.py [--two-games] --program quarvel.exe --probe win32_probe.exe
        --sources DIR --output DIR
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from win32_e2e import Game, capture_failure, check, dismiss_notice, run_game_test  # noqa: E402
from xdesk import wait_for  # noqa: E402

STORED_BEST = 3
STORED = "[Window]\r\nName=김\r\n[RankScore]\r\nScore=3\r\n[Sound]\r\nVolume=3\r\n"
STALE = ".Score.ini.tmp-4242-0"


def utf16_file(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def status_text(game, process=None):
    """The status bar's first part, as any program can read it; of the game with the
    process id `process`, when one is named."""
    return (game.probe("window", *([process] if process else [])) or {}).get(
        "msctls_statusbar32.text", "")


def best_shown(game, process=None):
    match = re.fullmatch(r"최고점수: (-?\d+) ", status_text(game, process))
    return int(match.group(1)) if match else None


def score_file_of(game):
    data = next(folder for folder in glob.glob(os.path.join(
        game.prefix, "drive_c", "users", "*", "AppData", "Local")) if "Public" not in folder)
    os.makedirs(os.path.join(data, "Quarvel"))
    return os.path.join(data, "Quarvel", "Score.ini")


def play(game):
    score_file = score_file_of(game)
    data = os.path.dirname(os.path.dirname(score_file))
    with open(score_file, "wb") as out:
        out.write(utf16_file(STORED))
    with open(os.path.join(data, "Quarvel", STALE), "wb") as out:
        out.write(b"[RankScore]\r\nSco")

    game.start()
    check(wait_for(lambda: best_shown(game) == STORED_BEST, 5),
          "the status bar shows the best score read from the UTF-16 file: %r" % status_text(game))
    # A figure that stands still is hit before long; the first games may end before
    # they pass the stored best.
    best = STORED_BEST
    for _ in range(8):
        game.desk.key("space")
        notice = game.notice_window(timeout=90)
        check(notice is not None, "a game is played to a hit")
        best = best_shown(game)
        if best is None or best > STORED_BEST:
            break
        dismiss_notice(game, notice)
    check(best is not None and best > STORED_BEST, "a game raised the best score, to %s" % best)
    with open(score_file, "rb") as stored:
        saved = stored.read()
    expected = utf16_file(STORED.replace("Score=3", "Score=%d" % best))
    check(saved == expected, "Score.ini is still UTF-16LE with its mark and the other sections, "
          "holding the new best score: %r" % saved[:80])
    check(sorted(os.listdir(os.path.dirname(score_file))) == ["Score.ini"],
          "the temporary a killed game left is gone")


LOWER, HIGHER = 12, 1000


def play_two(game):
    score_file = score_file_of(game)

    def write_best(best):
        with open(score_file, "wb") as out:
            out.write(b"[RankScore]\r\nScore=%d\r\n" % best)

    def read_file():
        with open(score_file, "rb") as stored:
            return stored.read()

    def games():
        found = (game.probe("games") or {}).get("process.id", [])
        return set([found] if isinstance(found, str) else found)

    def play_to_hit(window, name):
        game.window = window
        game.desk.focus(window)
        game.desk.key("space")
        notice = game.notice_window(timeout=90)
        check(notice is not None, "game %s is played to a hit" % name)
        return notice

    write_best(LOWER)
    game.start()
    first = wait_for(games, 10)
    check(first is not None and len(first) == 1, "the first game runs: %s" % first)
    (process_a,) = first
    window_a = game.window
    write_best(HIGHER)
    game_b = subprocess.Popen(["wine", game.args.program], env=game.env, cwd=game.folder,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        both = wait_for(lambda: (lambda ids: ids if len(ids) == 2 else None)(games()), 60)
        check(both is not None, "a second copy runs beside it in the same prefix")
        (process_b,) = both - first
        window_b = wait_for(lambda: next((w for w in game.desk.run(
            "xdotool", "search", "--onlyvisible", "--name", "^Quarvel$", check=False).split()
            if w != window_a), None), 30)
        check(window_b is not None, "the second copy shows its window")
        check(wait_for(lambda: best_shown(game, process_a) == LOWER and
                       best_shown(game, process_b) == HIGHER, 5),
              "their status bars show the bests they read, %d and %d" % (LOWER, HIGHER))

        notice = play_to_hit(window_b, "B")
        check(read_file() == b"[RankScore]\r\nScore=%d\r\n" % HIGHER,
              "B's hit saves its best, %d" % HIGHER)
        dismiss_notice(game, notice)
        game.desk.close_window(window_b)
        check(game_b.wait(20) == 0, "closing B's window ends it with 0")
        check(best_shown(game, process_a) == LOWER, "A still shows its own best, %d" % LOWER)

        notice = play_to_hit(window_a, "A")
        saved = read_file()
        check(saved == b"[RankScore]\r\nScore=%d\r\n" % HIGHER,
              "A's hit, its own best far lower, leaves the higher best in the file: %r" % saved)
        check(best_shown(game, process_a) != HIGHER,
              "A's status bar changes only at its next refresh")
        dismiss_notice(game, notice)
        game.desk.key("space")
        check(wait_for(lambda: best_shown(game, process_a) == HIGHER, 5),
              "A's next game shows the best score %d: %r"
              % (HIGHER, status_text(game, process_a)))
    finally:
        if game_b.poll() is None:
            game_b.kill()
    game.window = window_a
    game.desk.close_window(window_a)
    check(game.process.wait(20) == 0, "closing A's window ends it with 0")
    check(read_file() == saved, "closing the games saved nothing")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--two-games", action="store_true")
    for name in ("program", "probe", "sources", "output"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.output, ignore_errors=True)
    os.makedirs(args.output)
    folder = tempfile.mkdtemp(prefix="quarvel-win32-", dir=args.output)
    game = Game(args, folder)
    test = play_two if args.two_games else play
    return run_game_test(game, folder, lambda: test(game), lambda: capture_failure(game))


if __name__ == "__main__":
    sys.exit(main())
