#!/usr/bin/env python3
"""Measures the running game in Xvfb with a private PulseAudio playing its music:
its own CPU time (the X and sound servers excluded) in Idle and while playing, its
resident memory, and start-up to the first painted frame beside an empty Qt window.

usage: bench/measure_game.py BUILD_DIR [--silent]
BUILD_DIR is a Release build with the benchmarks; --silent measures without an
audio server, so the music is silent and only the game itself is counted."""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xdesk import Desktop  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def memory_kib(pid, name):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def share_of_a_core(pid, seconds):
    """The share of a core, and the main thread's wake-ups per second (its voluntary
    context switches), over the same `seconds`."""
    start_cpu, start_wakes, start = cpu_seconds(pid), wake_ups(pid), time.monotonic()
    time.sleep(seconds)
    spent = time.monotonic() - start
    return (100 * (cpu_seconds(pid) - start_cpu) / spent,
            (wake_ups(pid) - start_wakes) / spent)


def wake_ups(pid):
    return memory_kib(pid, "voluntary_ctxt_switches")


def measure_running(desk, quarvel, build):
    game = subprocess.Popen([quarvel], env=desk.env, cwd=build,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = desk.find_window("Quarvel")
    desk.focus(window)
    time.sleep(2)
    idle, idle_wakes = share_of_a_core(game.pid, 20)

    played, used, woken = 0.0, 0.0, 0
    while played < 20:
        desk.focus(window)
        desk.key("space")
        start_cpu, start_wakes, start = cpu_seconds(game.pid), wake_ups(game.pid), time.monotonic()
        notice = desk.find_window("알림", timeout=60)
        used += cpu_seconds(game.pid) - start_cpu
        woken += wake_ups(game.pid) - start_wakes
        played += time.monotonic() - start
        if notice is None:
            break
        desk.focus(notice)
        desk.key("Return")
        time.sleep(0.3)
    playing = 100 * used / played
    playing_wakes = woken / played
    rss, peak = memory_kib(game.pid, "VmRSS"), memory_kib(game.pid, "VmHWM")
    game.kill()
    game.wait()
    return idle, idle_wakes, playing, playing_wakes, played, rss, peak


def first_frame_ms(desk, probe, build):
    """From starting `probe` to the moment it says its first frame was painted."""
    start = time.monotonic()
    out = subprocess.run([probe], env=desk.env, cwd=build, capture_output=True, text=True,
                         timeout=30).stdout
    return 1000 * (float(out.split()[0]) - start)


def main():
    build = os.path.abspath(sys.argv[1])
    silent = "--silent" in sys.argv[2:]
    quarvel = os.path.join(build, "quarvel")
    game_probe = os.path.join(build, "bench", "startup_probe")
    empty_probe = os.path.join(build, "bench", "empty_window_probe")
    desk = Desktop(with_sound=not silent)
    try:
        if desk.pulse is None:
            print("no audio server: the music is silent in these figures")
        idle, idle_wakes, playing, playing_wakes, played, rss, peak = measure_running(
            desk, quarvel, build)
        empty, game = [], []
        for _ in range(21):
            empty.append(first_frame_ms(desk, empty_probe, build))
            game.append(first_frame_ms(desk, game_probe, build))
    finally:
        desk.stop()
    print("CPU, Idle:              %.2f %% of one core (20 s)" % idle)
    print("wake-ups, Idle:         %.0f /s (main thread)" % idle_wakes)
    print("CPU, playing:           %.2f %% of one core (%.0f s of play)" % (playing, played))
    print("wake-ups, playing:      %.0f /s (main thread)" % playing_wakes)
    print("resident memory:        %.1f MB now, %.1f MB at most" % (rss / 1024, peak / 1024))
    print("first frame, empty Qt:  %.1f ms (median of 21)" % statistics.median(empty))
    print("first frame, Quarvel:   %.1f ms (median of 21)" % statistics.median(game))
    print("ratio:                  %.2f" % (statistics.median(game) / statistics.median(empty)))


if __name__ == "__main__":
    main()
