#!/usr/bin/env python3
"""End to end, black box: quarvel.exe under Wine with a Score.ini that Notepad saved as
"Unicode" (UTF-16LE with its byte-order mark), another section around the best score,
and a temporary that a killed game left beside it. The status bar shows the stored best
score; after a hit that raised it, the file is UTF-16LE with its mark, every other
line as it was, and the temporary is gone.

    win32_score_e2e.py --program quarvel.exe --probe win32_probe.exe --sources DIR --output DIR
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


def status_text(game):
    """The status bar's first part, as any program can read it."""
    return (game.probe("window") or {}).get("msctls_statusbar32.text", "")


def best_shown(game):
    match = re.fullmatch(r"최고점수: (-?\d+) ", status_text(game))
    return int(match.group(1)) if match else None


def play(game):
    data = next(folder for folder in glob.glob(os.path.join(
        game.prefix, "drive_c", "users", "*", "AppData", "Local")) if "Public" not in folder)
    os.makedirs(os.path.join(data, "Quarvel"))
    score_file = os.path.join(data, "Quarvel", "Score.ini")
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


def main():
    parser = argparse.ArgumentParser()
    for name in ("program", "probe", "sources", "output"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.output, ignore_errors=True)
    os.makedirs(args.output)
    folder = tempfile.mkdtemp(prefix="quarvel-win32-", dir=args.output)
    game = Game(args, folder)
    return run_game_test(game, folder, lambda: play(game), lambda: capture_failure(game))


if __name__ == "__main__":
    sys.exit(main())
