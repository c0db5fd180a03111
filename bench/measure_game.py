#!/usr/bin/env python3
"""Measures the running game in Xvfb with a private PulseAudio playing its music,
side by side with do-nothing yardsticks in the same run, round after round, and
prints the min / median / max over the rounds:

- CPU (% of one core, from each thread's schedstat) of the game in Idle and while
  playing, and of the sound server over the same windows, less the server's own
  cost with no stream (measured in the same round): the server's share for the
  game's stream, in the first minute after the start and again later, once the tune
  has repeated (112 s);
- the same for bench/timers_probe, a window running the game's timer set with ticks
  that do nothing (the permanent set for Idle, plus the play timers for playing): the
  timer floor, alone before the game and beside it through each of its windows;
- the memory the game itself wrote, Private_Dirty of /proc/PID/smaps_rollup, after
  play (a minute in the first stretch, --play-seconds, and --seconds more in the later
  one), of the same game started silent (an empty BGM.mid in its current folder) after
  --play-seconds of play, and of a plain Qt window with the status texts
  (bench/status_window_probe); unlike Private_Clean it does not change with whatever
  else on the machine maps the same libraries;
- exec to the first painted frame of the game (bench/startup_probe) beside that plain
  window and an empty one;
- the FallTimer's ticks per second and its 99th-percentile interval while playing
  (bench/tick_probe), on the machine as it is;
- underruns of the game's stream, counted from the server's side, with `nproc` busy
  processes beside the game from before its start: the server logs each underrun of
  a stream at debug level ("... underrun of 'Background music'"), so a server with a
  debug log is started for this part only (its logging costs CPU, so not for the CPU
  figures); stopping the game for longer than its buffer shows that such an underrun
  is seen.

With --before, a second build of the game (its quarvel, bench/startup_probe and
bench/tick_probe) is measured in the same rounds, taking turns with BUILD_DIR's (the
first to go changes from round to round), against the same yardsticks: the two
columns compare like with like.

usage: bench/measure_game.py BUILD_DIR [--before BUILD_DIR] [--rounds N] [--seconds S]
                                       [--play-seconds P] [--load-seconds L] [--silent]
Each BUILD_DIR is a Release build with the benchmarks. --silent runs without an audio
server: the music is silent and only the game itself is counted."""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xdesk import Desktop, wait_for  # noqa: E402

MEDIA_NAME = "Background music"
# The tune (53.3 s): the later stretch begins after it has repeated.
LATER_AFTER = 112


class Build:
    """One build of the game: the program and the probes that run its code."""

    def __init__(self, name, folder):
        self.name = name
        self.folder = os.path.abspath(folder)
        self.quarvel = os.path.join(self.folder, "quarvel")
        self.startup_probe = os.path.join(self.folder, "bench", "startup_probe")
        self.tick_probe = os.path.join(self.folder, "bench", "tick_probe")
        for program in (self.quarvel, self.startup_probe, self.tick_probe):
            if not os.access(program, os.X_OK):
                sys.exit("measure_game.py: %s is not there; build %s with the benchmarks" %
                         (program, self.folder))


def task_cpu_ns(pid, task):
    """The CPU time of one of the process's threads, from its schedstat."""
    with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
        return int(stat.read().split()[0])


def cpu_seconds(pid):
    """The CPU time of the process's threads, to the nanosecond."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            total += task_cpu_ns(pid, task)
        except OSError:
            pass  # the thread has just ended
    return total / 1e9


def status_kib(pid, name):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def private_dirty_mib(pid):
    """The pages the process itself wrote: heap, stacks, the libraries' relocated data."""
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        return sum(int(line.split()[1]) for line in rollup
                   if line.startswith("Private_Dirty:")) / 1024


def wake_ups(pid):
    """The main thread's voluntary context switches so far: each a wake-up from a wait."""
    return status_kib(pid, "voluntary_ctxt_switches")


def shares(pids, seconds, during=None):
    """CPU % of one core of each process over the same `seconds`; `during` runs meanwhile."""
    start_cpu = [cpu_seconds(pid) for pid in pids]
    start = time.monotonic()
    if during is not None:
        during(start + seconds)
    else:
        time.sleep(seconds)
    elapsed = time.monotonic() - start
    return [100 * (cpu_seconds(pid) - c) / elapsed for pid, c in zip(pids, start_cpu)]


def game_stream(desk):
    out = desk.run("pactl", "list", "sink-inputs", check=False)
    return 'application.name = "Quarvel"' in out


def start_game(desk, quarvel, folder, sound=True):
    game = subprocess.Popen([quarvel], env=desk.env, cwd=folder,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = desk.find_window("Quarvel", timeout=30)
    if sound and desk.pulse is not None and not wait_for(lambda: game_stream(desk), 20, step=0.1):
        print("warning: the game's stream did not appear on the sound server")
    return game, window


def stop(process):
    process.kill()
    process.wait()


def play_until(desk, window, deadline):
    """Plays game after game (Space, then Return at each notice) until `deadline`."""
    while time.monotonic() < deadline:
        desk.focus(window)
        desk.key("space")
        notice = desk.find_window("알림", timeout=max(0.1, deadline - time.monotonic()))
        if notice is None:
            break
        desk.focus(notice)
        desk.key("Return")
        time.sleep(0.3)


def start_yardstick(desk, probe, mode):
    process = subprocess.Popen([probe, mode], env=desk.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    desk.find_window("timers_probe", timeout=20)
    time.sleep(1)
    return process


def yardstick(desk, probe, mode, seconds):
    process = start_yardstick(desk, probe, mode)
    share = shares([process.pid], seconds)[0]
    stop(process)
    return share


def first_frame_ms(desk, probe, cwd):
    """From starting `probe` to the moment it says its first frame was painted."""
    start = time.monotonic()
    out = subprocess.run([probe], env=desk.env, cwd=cwd, capture_output=True, text=True,
                         timeout=30).stdout
    return 1000 * (float(out.split()[0]) - start)


def plain_window_mib(desk, probe):
    """Private_Dirty of the plain window a second after its first paint."""
    process = subprocess.Popen([probe, "stay"], env=desk.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    process.stdout.readline()
    time.sleep(1)
    mib = private_dirty_mib(process.pid)
    stop(process)
    return mib


def start_logging_pulse(desk, log):
    """Replaces the private sound server by one that logs at debug level to `log`."""
    desk.pulse.send_signal(signal.SIGTERM)
    desk.pulse.wait(5)
    socket = os.path.join(desk.runtime, "pulse", "native")
    wait_for(lambda: not os.path.exists(socket), 5)
    desk.pulse = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--disable-shm=yes", "--log-level=debug", "--log-target=file:" + log,
         "-L", "module-null-sink sink_name=silent", "-L", "module-native-protocol-unix"],
        env=desk.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return wait_for(lambda: os.path.exists(socket), 10)


def underruns(log):
    pattern = re.compile(r"underrun of '%s'" % re.escape(MEDIA_NAME))
    with open(log, errors="replace") as text:
        return sum(1 for line in text if pattern.search(line))


def measure_underruns(desk, build, log, seconds):
    """Underruns of the game's stream while it plays beside `nproc` busy processes, and
    after the game is stopped for longer than its buffer (the check that one is seen)."""
    before = underruns(log)
    # Busy from before the start, so that the start meets them too.
    busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count())]
    try:
        game, window = start_game(desk, build.quarvel, build.folder)
        play_until(desk, window, time.monotonic() + seconds)
    finally:
        for process in busy:
            stop(process)
    loaded = underruns(log) - before
    game.send_signal(signal.SIGSTOP)
    time.sleep(4)
    game.send_signal(signal.SIGCONT)
    time.sleep(1)
    control = underruns(log) - before - loaded
    stop(game)
    return loaded, control


def spread(values, unit, digits=2):
    form = "%%.%df" % digits
    return "%s / %s / %s %s" % (form % min(values), form % statistics.median(values),
                                form % max(values), unit)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--before", help="a second build, measured in the same rounds")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=20, help="each CPU window")
    parser.add_argument("--play-seconds", type=float, default=60,
                        help="play in the first minute's stretch; memory is read after this "
                        "and the later stretch")
    parser.add_argument("--load-seconds", type=float, default=30,
                        help="play beside the busy processes")
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()
    after = Build("after" if args.before else "game", args.build)
    builds = [Build("before", args.before), after] if args.before else [after]
    bench = os.path.join(after.folder, "bench")
    timers = os.path.join(bench, "timers_probe")
    status_window = os.path.join(bench, "status_window_probe")

    figures = {}

    def note(build, name, value):
        figures.setdefault((build.name if build else "", name), []).append(value)

    desk = Desktop(with_sound=not args.silent)
    silent_folder = tempfile.mkdtemp(prefix="quarvel-silent-")
    open(os.path.join(silent_folder, "BGM.mid"), "w").close()

    def measure_window(build, game, base, state, stretch, seconds, during=None):
        """The game's, the probe's and the server's CPU over one window."""
        # The yardstick runs beside the game through the window as well, so that both
        # meet the same load on the machine.
        server = [desk.pulse.pid] if desk.pulse is not None else []
        probe = start_yardstick(desk, timers, state)
        woke, start = wake_ups(game.pid), time.monotonic()
        cpu = shares([game.pid, probe.pid] + server, seconds, during)
        note(build, "wake-ups, %s, %s" % (state, stretch),
             (wake_ups(game.pid) - woke) / (time.monotonic() - start))
        stop(probe)
        note(build, "game, %s, %s" % (state, stretch), cpu[0])
        note(build, "probe beside, %s, %s" % (state, stretch), cpu[1])
        note(build, "server, %s, %s" % (state, stretch), cpu[2] - base[0] if server else 0)

    def measure_build(build, base):
        game, window = start_game(desk, build.quarvel, build.folder)
        launched = time.monotonic()
        time.sleep(2)
        for stretch in ("first minute", "later"):
            if stretch == "later":
                time.sleep(max(0.0, launched + LATER_AFTER - time.monotonic()))
            measure_window(build, game, base, "idle", stretch, args.seconds)
            seconds = args.play_seconds if stretch == "first minute" else args.seconds
            measure_window(build, game, base, "playing", stretch, seconds,
                           lambda deadline: play_until(desk, window, deadline))
        note(build, "resident memory after play", status_kib(game.pid, "VmRSS") / 1024)
        note(build, "private dirty after play", private_dirty_mib(game.pid))
        stop(game)

        # The same game, silent: the current folder's empty BGM.mid is its tune.
        game, window = start_game(desk, build.quarvel, silent_folder, sound=False)
        time.sleep(2)
        play_until(desk, window, time.monotonic() + args.play_seconds)
        note(build, "private dirty after play, silent", private_dirty_mib(game.pid))
        stop(game)

        note(build, "first frame", statistics.median(
            first_frame_ms(desk, build.startup_probe, build.folder) for _ in range(5)))
        out = subprocess.run([build.tick_probe, "10"], env=desk.env, cwd=build.folder,
                             capture_output=True, text=True, timeout=120).stdout
        rate, p99, longest = (float(v) for v in out.split()[:3])
        note(build, "FallTimer ticks/s", rate)
        note(build, "FallTimer p99 interval", p99)
        note(build, "FallTimer longest interval", longest)

    counted = {}
    try:
        sound = desk.pulse is not None
        if not sound:
            print("no audio server: the music is silent in these figures")
        for round_number in range(args.rounds):
            print("round %d of %d" % (round_number + 1, args.rounds), file=sys.stderr)
            server = [desk.pulse.pid] if sound else []
            base = shares(server, args.seconds) if sound else []
            note(None, "server, no stream", base[0] if sound else 0)
            note(None, "timers probe, idle set", yardstick(desk, timers, "idle", args.seconds))
            note(None, "timers probe, playing set",
                 yardstick(desk, timers, "playing", args.seconds))
            note(None, "plain window, private dirty", plain_window_mib(desk, status_window))
            for name, probe in (("first frame, empty window", "empty_window_probe"),
                                ("first frame, status window", "status_window_probe")):
                note(None, name, statistics.median(
                    first_frame_ms(desk, os.path.join(bench, probe), after.folder)
                    for _ in range(5)))
            turn = builds if round_number % 2 == 0 else builds[::-1]
            for build in turn:
                print("  %s: %s" % (build.name, build.folder), file=sys.stderr)
                measure_build(build, base)
        if sound:
            log = os.path.join(tempfile.mkdtemp(prefix="quarvel-pulse-log-"), "pulse.log")
            if start_logging_pulse(desk, log):
                for build in builds:
                    counted[build.name] = measure_underruns(desk, build, log, args.load_seconds)
            shutil.rmtree(os.path.dirname(log), ignore_errors=True)
    finally:
        desk.stop()
        shutil.rmtree(silent_folder, ignore_errors=True)

    print("min / median / max over %d rounds; CPU in %% of one core over %.0f s windows; "
          "%.0f s of play in the first minute's stretch" % (args.rounds, args.seconds,
                                                          args.play_seconds))
    shared = figures
    for name, key, unit in (("timers probe, idle set", "timers probe, idle set", "%"),
                            ("timers probe, playing set", "timers probe, playing set", "%"),
                            ("server with no stream", "server, no stream", "%"),
                            ("plain Qt window, private dirty", "plain window, private dirty",
                             "MB"),
                            ("first frame, empty window", "first frame, empty window", "ms"),
                            ("first frame, plain window with the status texts",
                             "first frame, status window", "ms")):
        print("%-48s %s" % (name, spread(shared[("", key)], unit)))

    def rows(build):
        f = {name: values for (owner, name), values in figures.items() if owner == build.name}
        out = []
        for stretch in ("first minute", "later"):
            for state, probe in (("idle", "timers probe, idle set"),
                                 ("playing", "timers probe, playing set")):
                game = f["game, %s, %s" % (state, stretch)]
                server = f["server, %s, %s" % (state, stretch)]
                total = [g + v for g, v in zip(game, server)]
                beside = f["probe beside, %s, %s" % (state, stretch)]
                out += [("game, %s (%s)" % (state, stretch), game, "%"),
                        ("  main thread's wake-ups", f["wake-ups, %s, %s" % (state, stretch)],
                         "/s"),
                        ("  server for its stream", server, "%"),
                        ("  game + server", total, "%"),
                        ("  ... / timers probe alone, same round",
                         [t / p for t, p in zip(total, shared[("", probe)])], "x"),
                        ("  timers probe beside the game", beside, "%"),
                        ("  game + server / that probe", [t / p for t, p in zip(total, beside)],
                         "x")]
        plain = shared[("", "plain window, private dirty")]
        status = shared[("", "first frame, status window")]
        out += [
            ("resident memory after play", f["resident memory after play"], "MB"),
            ("private dirty after play", f["private dirty after play"], "MB"),
            ("  ... / plain Qt window, same round",
             [m / p for m, p in zip(f["private dirty after play"], plain)], "x"),
            ("private dirty after play, silent", f["private dirty after play, silent"], "MB"),
            ("  ... / plain Qt window, same round",
             [m / p for m, p in zip(f["private dirty after play, silent"], plain)], "x"),
            ("first frame, Quarvel", f["first frame"], "ms"),
            ("  ... / plain window, same round",
             [q / s for q, s in zip(f["first frame"], status)], "x"),
            ("FallTimer ticks/s while playing", f["FallTimer ticks/s"], "/s"),
            ("FallTimer p99 interval", f["FallTimer p99 interval"], "ms"),
            ("FallTimer longest interval", f["FallTimer longest interval"], "ms"),
        ]
        return out

    tables = [rows(build) for build in builds]
    print()
    print("%-48s %s" % ("", "".join("%-30s" % build.name for build in builds)))
    for lines in zip(*tables):
        print("%-48s %s" % (lines[0][0], "".join("%-30s" % spread(values, unit)
                                                 for _, values, unit in lines)))
    for build in builds:
        if build.name in counted:
            loaded, control = counted[build.name]
            print("%s: %d underruns of the game's stream in %.0f s of play beside %d busy "
                  "processes; %d after stopping the game for 4 s (shows they are counted)" %
                  (build.name, loaded, args.load_seconds, os.cpu_count(), control))


if __name__ == "__main__":
    main()
