#!/usr/bin/env python3
"""The installed game's music through a private PulseAudio: `cmake --install` into a
fresh prefix, the game started from another folder finds its tune there and plays
it as a stream named for the desktop's mixer, a user's own PULSE_PROP kept; a short
tune repeats without a gap; a sound server that stops answering, or one that accepts
the connection and never answers, neither keeps the window from opening and the game
from playing nor the process from ending at once.

usage: music_e2e.py BUILD_DIR
Exits 77 (skipped) when no PulseAudio server can be started here."""

import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading

from xdesk import Desktop, wait_for

SKIPPED = 77
checks = []


def check(condition, what):
    checks.append((bool(condition), what))
    print("ok -" if condition else "not ok -", what)
    return condition


def sink_inputs(desk):
    """Each playing stream's properties, as `pactl list sink-inputs` shows them."""
    out = desk.run("pactl", "list", "sink-inputs", check=False)
    streams = []
    for block in out.split("Sink Input #")[1:]:
        properties = {}
        for line in block.splitlines():
            key, sep, value = line.strip().partition(" = ")
            if sep:
                properties[key] = value.strip('"')
        properties["Corked"] = "Corked: yes" not in block
        streams.append(properties)
    return streams


def quarvel_stream(desk, timeout):
    def found():
        for stream in sink_inputs(desk):
            if stream.get("application.name") == "Quarvel":
                return stream
        return None
    return wait_for(found, timeout, step=0.1)


def short_tune():
    """A standard MIDI file of three piano notes, a second and a half at 120 beats a minute."""
    events = b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00\xc0\x00"
    for note in (60, 64, 67):
        events += bytes([0, 0x90, note, 100]) + b"\x83\x60" + bytes([0x80, note, 0])
    events += b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) +
            b"MTrk" + struct.pack(">I", len(events)) + events)


def quiet_windows(samples, window):
    """How many stretches of `window` stereo frames are near silence."""
    size = 2 * window
    return sum(1 for at in range(0, len(samples) - size + 1, size)
               if max(abs(s) for s in samples[at:at + size]) < 300)


class MuteServer:
    """A Unix socket that accepts every connection and never reads or writes a byte."""

    def __init__(self, path):
        self.path = path
        self.accepted = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(8)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        try:
            while True:
                self.accepted.append(self.listener.accept()[0])
        except OSError:
            pass  # stopped

    def stop(self):
        for connection in self.accepted:
            connection.close()
        self.listener.close()


def start(desk, binary, folder, stderr=subprocess.DEVNULL, **extra):
    return subprocess.Popen([binary], env=dict(desk.env, **extra), cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=stderr)


def plays(desk, window):
    """Space starts a game: the status bar's clock then runs, and the window changes."""
    before = desk.capture(window).pixels
    desk.focus(window)
    desk.key("space")
    return wait_for(lambda: desk.capture(window).pixels != before, 5, step=0.2)


def ends_within(process, seconds):
    """True when the process ends within `seconds`, and well (status 0)."""
    try:
        return process.wait(seconds) == 0
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return False


def main():
    build = sys.argv[1]
    prefix = tempfile.mkdtemp(prefix="quarvel-music-")
    elsewhere = tempfile.mkdtemp(prefix="quarvel-elsewhere-")
    desk = Desktop(with_sound=True)
    game = None
    try:
        if desk.pulse is None:
            print("skipped: no PulseAudio server could be started here")
            return SKIPPED
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        binary = os.path.join(prefix, "bin", "quarvel")

        # From a folder without the tune, the installed game plays the installed one.
        # The toolkit's messages about the window are asked for, to see that they
        # still reach the terminal once the sound libraries are quieted.
        printed = open(os.path.join(elsewhere, "printed.txt"), "w+")
        game = start(desk, binary, elsewhere, stderr=printed,
                     QT_LOGGING_RULES="qt.widgets.painting=true")
        window = desk.find_window("Quarvel", timeout=20)
        check(window, "the installed game opens its window")
        stream = quarvel_stream(desk, 20)
        if check(stream, "a stream named Quarvel plays on the sound server"):
            check(stream.get("application.icon_name") == "org.quarvel.Quarvel",
                  "the stream has the game's icon name (%s)" % stream.get("application.icon_name"))
            check(stream.get("media.role") == "game",
                  "the stream's media role is game (%s)" % stream.get("media.role"))
            check(stream["Corked"], "the stream is not corked")
        samples = desk.record_sound(3)
        check(max((abs(s) for s in samples), default=0) > 300,
              "the tune reaches the sound server's output")
        playing_from = os.path.getsize(printed.name)
        check(window and plays(desk, window), "the game plays beside its music")

        if window:
            desk.close_window(window)
        check(ends_within(game, 15), "the game ends when its window is closed")
        game = None
        printed.seek(0)
        text = printed.read()
        printed.close()
        check('name="Quarvel"' in text[playing_from:],
              "the toolkit's messages about the window still show while the music plays")
        noise = [line for line in text.splitlines() if not line.startswith("qt.widgets.painting")
                 and line.strip() and "XDG_RUNTIME_DIR" not in line]
        check(not noise, "and nothing else was printed (%s)" % noise[:3])

        # A short tune (1.5 s) repeats with no silence at the seam, and a name the user
        # gave in PULSE_PROP is the stream's.
        short = os.path.join(elsewhere, "short-tune")
        os.makedirs(short)
        with open(os.path.join(short, "BGM.mid"), "wb") as tune:
            tune.write(short_tune())
        game = start(desk, binary, short, PULSE_PROP="application.name='Quarvel (mine)'")
        window = desk.find_window("Quarvel", timeout=20)
        stream = wait_for(lambda: next((s for s in sink_inputs(desk)
                                        if s.get("media.role") == "game"), None), 20, step=0.1)
        check(stream and stream.get("application.name") == "Quarvel (mine)",
              "the user's PULSE_PROP names the stream (%s)" % (stream or {}).get("application.name"))
        samples = desk.record_sound(6)
        # Past the recorder's first half second, no tenth of a second is silent.
        quiet = quiet_windows(samples[44100:], 4410)
        check(len(samples) > 2 * 44100 * 4 and quiet == 0,
              "the short tune repeats over 3 s with no silent tenth of a second (%d of %d samples)"
              % (quiet, len(samples)))
        check(game.poll() is None, "the game runs on")
        if window:
            desk.close_window(window)
        check(ends_within(game, 15), "and ends when its window is closed")
        game = None

        # A sound server that stops answering while the tune plays (here from the
        # current folder): closing the window still ends the game.
        with_tune = os.path.join(elsewhere, "with-tune")
        os.makedirs(with_tune)
        shutil.copy(os.path.join(prefix, "share", "quarvel", "BGM.mid"), with_tune)
        game = start(desk, binary, with_tune)
        window = desk.find_window("Quarvel", timeout=20)
        check(wait_for(lambda: sink_inputs(desk), 20, step=0.1), "the game's stream plays")
        desk.pulse.send_signal(signal.SIGSTOP)
        if window:
            desk.close_window(window)
        check(ends_within(game, 5), "the game ends at once although its audio thread is stuck")
        game = None

        # A server that does not answer at start: the window opens, and the game ends.
        game = start(desk, binary, with_tune)
        window = desk.find_window("Quarvel", timeout=30)
        check(window, "the window opens although the sound server does not answer")
        if window:
            desk.close_window(window)
        check(ends_within(game, 5), "and the game ends at once when it is closed")
        game = None
        desk.pulse.send_signal(signal.SIGCONT)

        # A server that accepts the connection and then says nothing: a silent game
        # that plays and closes at once.
        mute = MuteServer(os.path.join(elsewhere, "mute-server"))
        game = start(desk, binary, with_tune, PULSE_SERVER="unix:" + mute.path)
        window = desk.find_window("Quarvel", timeout=30)
        check(window and wait_for(lambda: mute.accepted, 10, step=0.1),
              "the window opens while the game's connection waits on a mute server")
        check(window and plays(desk, window), "and the game plays")
        check(not sink_inputs(desk), "silently")
        if window:
            desk.close_window(window)
        check(ends_within(game, 5), "and ends at once when its window is closed")
        game = None
        mute.stop()
    finally:
        if game is not None:
            game.kill()
            game.wait()
        if desk.pulse is not None:
            desk.pulse.send_signal(signal.SIGCONT)
        desk.stop()
        shutil.rmtree(prefix, ignore_errors=True)
        shutil.rmtree(elsewhere, ignore_errors=True)

    failed = sum(1 for ok, _ in checks if not ok)
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
