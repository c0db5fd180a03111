#!/usr/bin/env python3
"""End to end, black box: what quarvel.exe asks of Windows' MIDI sequencer, run under
Wine with a recording stand-in for winmm.dll beside a copy of the program (Wine here
has no MIDI device). The stand-in logs every MCI command and, when this test asks,
posts the end of the tune to the window the program named.

    win32_music_e2e.py --program quarvel.exe --standin winmm.dll --probe win32_probe.exe
                       --sources DIR --output DIR

A prepared Wine prefix is taken from $QUARVEL_WINE_TEMPLATE when it names one.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import win32_e2e  # noqa: E402
from win32_e2e import check  # noqa: E402
from xdesk import wait_for  # noqa: E402

TUNE = "BGM.mid"
# After a notify, time enough for the program to have answered it if it were going to.
SETTLE = 1.0
OPEN_FLAGS = "MCI_OPEN_ELEMENT|MCI_OPEN_TYPE"
PLAY = {"message": "MCI_PLAY", "device": "1", "flags": "MCI_NOTIFY", "callback.class": "Quarvel",
        "callback.title": "Quarvel", "result": "0"}
SEEK = {"message": "MCI_SEEK", "device": "1", "flags": "MCI_SEEK_TO_START|MCI_WAIT",
        "result": "0"}


def windows_path(path):
    """The Unix path as Wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Run:
    """One start of the program, with the stand-in's log and its file of requested ends."""

    def __init__(self, game, name, program, cwd, fail=None):
        self.game = game
        self.log = os.path.join(game.folder, name + ".log")
        self.ends = os.path.join(game.folder, name + ".ends")
        env = dict(game.env, QUARVEL_WINMM_LOG=windows_path(self.log),
                   QUARVEL_WINMM_ENDS=windows_path(self.ends))
        # Beside the program, the stand-in is loaded in place of Windows' own winmm.dll.
        env["WINEDLLOVERRIDES"] = env["WINEDLLOVERRIDES"] + ";winmm=n"
        if fail is not None:
            env["QUARVEL_WINMM_FAIL"] = fail
        self.process = subprocess.Popen(["wine", program], env=env, cwd=cwd,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        game.process = self.process
        game.window = game.desk.find_window("Quarvel", timeout=60)
        check(game.window is not None, "%s: a window titled Quarvel appears" % name)

    def lines(self):
        """The log's whole lines as (kind, {field: value}) pairs."""
        if not os.path.exists(self.log):
            return []
        found = []
        with open(self.log, encoding="utf-8") as log:
            for line in log:
                if not line.endswith("\n"):
                    break
                kind, *fields = line.rstrip("\n").split("\t")
                found.append((kind, dict(field.split("=", 1) for field in fields)))
        return found

    def calls(self):
        return [fields for kind, fields in self.lines() if kind == "call"]

    def wait_calls(self, count, timeout=10):
        return wait_for(lambda: (lambda calls: calls if len(calls) >= count else None)(
            self.calls()), timeout)

    def end_tune(self, request):
        """Asks the stand-in to post the end `request`, and waits until it has."""
        posted = len([kind for kind, _ in self.lines() if kind == "notify"])
        with open(self.ends, "a") as ends:
            ends.write(request + "\n")
        notify = wait_for(lambda: (lambda notes: notes[posted] if len(notes) > posted else None)(
            [fields for kind, fields in self.lines() if kind == "notify"]), 5)
        check(notify is not None and notify["posted"] == "1",
              "the stand-in posts %s to the program's window" % request)

    def close(self):
        self.game.desk.close_window(self.game.window)
        try:
            code = self.process.wait(20)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "closing the window ends the program with 0")
        return self.lines()


def matches(call, wanted):
    return all(call.get(name) == value for name, value in wanted.items())


def only(call, wanted, what):
    """`call` is `wanted` and has no further fields (no start, end or seek position)."""
    check(call is not None and matches(call, wanted) and
          set(call) == set(wanted) | {"callback"} & set(call),
          "%s: %s" % (what, call))


def check_open(call, tune, what):
    check(call["message"] == "MCI_OPEN" and call["device"] == "0" and
          call["flags"] == OPEN_FLAGS and call["type"] == "sequencer" and
          call["element"].lower() == windows_path(tune).lower() and call["result"] == "0",
          "%s: the sequencer is opened with %s: %s" % (what, tune, call))


def check_repeats(game):
    """Started from another folder by its full path: the tune beside the program is played,
    played again from the start at each successful end, and left alone at any other end."""
    elsewhere = os.path.join(game.folder, "elsewhere")
    os.makedirs(elsewhere)
    run = Run(game, "repeats", os.path.join(game.installed, "quarvel.exe"), elsewhere)
    calls = run.wait_calls(2)
    check(calls is not None, "the program sends the sequencer two commands at its start")
    check_open(calls[0], os.path.join(game.installed, TUNE), "from another folder")
    only(calls[1], PLAY, "the tune is played with a notify to the main window, from its start "
         "to its end")
    time.sleep(SETTLE)
    check(len(run.calls()) == 2, "nothing else is sent while the tune plays")

    for turn in ("first", "second"):
        before = len(run.calls())
        run.end_tune("successful")
        calls = run.wait_calls(before + 2, timeout=5)
        check(calls is not None, "after the %s successful end two commands follow" % turn)
        only(calls[before], SEEK, "the %s end: the sequencer seeks to the start" % turn)
        only(calls[before + 1], PLAY, "and plays again with a notify to the main window")

    # Ends that are not the tune's own: it was stopped or replaced by another command, it
    # failed, or the notify names another device.
    for request in ("aborted", "superseded", "failure", "successful 7"):
        before = len(run.calls())
        run.end_tune(request)
        time.sleep(SETTLE)
        check(len(run.calls()) == before, "the program sends nothing after %s" % request)

    lines = run.close()
    check(not [call for call in run.calls() if call["message"] == "MCI_CLOSE"],
          "the program leaves the device open to the end")
    check(lines[-1] == ("exit", {"open": "1"}),
          "the process ends with the device open, and the system releases it: %s" % (lines[-1],))


def check_current_folder(game):
    """A BGM.mid in the current folder comes before the one beside the program."""
    tuned = os.path.join(game.folder, "tuned")
    os.makedirs(tuned)
    shutil.copy(os.path.join(game.installed, TUNE), tuned)
    run = Run(game, "current-folder", os.path.join(game.installed, "quarvel.exe"), tuned)
    calls = run.wait_calls(2)
    check(calls is not None, "the program opens and plays the tune")
    check_open(calls[0], os.path.join(tuned, TUNE), "in a folder holding BGM.mid")
    only(calls[1], PLAY, "and plays it")
    run.close()


def listing(folder):
    return sorted(os.path.relpath(os.path.join(place, name), folder)
                  for place, _, names in os.walk(folder) for name in names)


def check_silent(game, fail):
    """The sequencer refuses `fail`: the game runs in silence, shows nothing else and
    writes nothing; a play refused closes the device it had opened."""
    before = listing(game.installed)
    run = Run(game, "refused-" + fail, "quarvel.exe", game.installed, fail=fail)
    calls = run.wait_calls(1)
    check(calls is not None and calls[0]["message"] == "MCI_OPEN",
          "the program opens the sequencer")
    if fail == "open":
        check(calls[0]["result"] != "0", "the sequencer refuses the open")
        wanted = 1
    else:
        check(calls[0]["result"] == "0" and calls[0]["opened"] == "1", "the open succeeds")
        calls = run.wait_calls(2)
        check(calls is not None and matches(calls[1], dict(PLAY, result=calls[1]["result"])) and
              calls[1]["result"] != "0", "the sequencer refuses the play")
        calls = run.wait_calls(3)
        only(calls and calls[2], {"message": "MCI_CLOSE", "device": "1", "flags": "0",
                                  "result": "0"},
             "the program closes the device it opened, with no flags")
        wanted = 3
    time.sleep(SETTLE)
    check(len(run.calls()) == wanted, "nothing more is asked of the sequencer")

    visible = game.desk.run("xdotool", "search", "--onlyvisible", "--name", ".", check=False)
    names = {game.desk.run("xdotool", "getwindowname", window, check=False)
             for window in visible.split()}
    check(names == {"Quarvel"}, "no other window is shown: %s" % sorted(names))
    game.layout()
    game.desk.focus(game.window)
    game.desk.key("space")
    drops = wait_for(lambda: game.lowest_dark_row(game.capture()) >= 0, 3, step=0.02)
    game.desk.key("space")
    check(drops, "Space starts a game: drops fall")
    game.capture("silent-" + fail)
    lines = run.close()
    check(listing(game.installed) == before and game.score_file() is None,
          "nothing is written: the program's folder is as it was, no Score.ini")
    check(lines[-1] == ("exit", {"open": ""}), "no device is left open at the end")


def main():
    parser = argparse.ArgumentParser()
    for name in ("program", "standin", "probe", "sources", "output"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.output, ignore_errors=True)
    os.makedirs(args.output)
    folder = tempfile.mkdtemp(prefix="quarvel-win32-music-", dir=args.output)
    game = win32_e2e.Game(args, folder)
    # A copy of the program with its tune and the stand-in beside it.
    game.installed = os.path.join(folder, "game")
    os.makedirs(game.installed)
    for source in (args.program, os.path.join(os.path.dirname(args.program), TUNE),
                   args.standin):
        shutil.copy(source, game.installed)

    def test():
        check_repeats(game)
        check_current_folder(game)
        for fail in ("open", "play"):
            check_silent(game, fail)

    def show_logs():
        for log in sorted(n for n in os.listdir(folder) if n.endswith(".log")):
            with open(os.path.join(folder, log), encoding="utf-8", errors="replace") as text:
                print("%s:\n%s" % (log, text.read()))

    return win32_e2e.run_game_test(game, folder, test, show_logs)


if __name__ == "__main__":
    sys.exit(main())
