#!/usr/bin/env python3
"""Measures the page in headless Chromium beside do-nothing yardstick pages, in one
run, round after round, each page in a browser of its own, and prints the min /
median / max over the rounds of the CPU the whole browser session used (% of one core,
summed over every process of the browser from their threads' schedstat):

- an empty page;
- the figure page: a canvas that repaints only the standing figure's 15 x 23 pixels
  every 100 ms, with no other timer (the least a page at rest can cost);
- the timers page: a canvas and the game's timer set at rest doing nothing (one 100 ms
  interval and three of 10 ms);
- the ImageData page: a canvas that puts a whole 244 x 375 ImageData every 10 ms, with
  the playing timer set (the rest set, a 10 ms fall, a 200 ms spawn and a 1 s clock);
- the game at rest (idle, before any key) and while playing (Space; at each notice, a
  tenth of a second after it opens, a script of the test's own in the page presses
  Space to dismiss it and Space for the next game), for each page folder given, in the
  order given, so that a build from before a change and one from after it are measured
  in the same run.

It also prints, per folder, the page's own timeouts called a second (its wake-ups; the
page is given a counter of them), the module and script's size and the first frame's
time after the load event.

usage: bench/measure_page.py --chromium CHROMIUM [--rounds N] [--seconds S]
                             [--settle S] NAME=FOLDER...
FOLDER is a built page (QUARVEL_WEB_DIR, e.g. build/web after ./play web)."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from web_devtools import Chromium, PageServer  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
WIDTH, HEIGHT = 244, 375

# The yardsticks: each page is a canvas of the field's size shown as the game shows
# it (scaled by whole pixels), and a script of its own.
PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="yardstick.css"></head>
<body><canvas id="Field" width="%d" height="%d"></canvas><script src="%s"></script></body>
</html>
""" % (WIDTH, HEIGHT, "%s")
STYLE = """html, body { margin: 0; background: #3a3a3a; }
canvas { display: block; width: %dpx; height: %dpx; image-rendering: pixelated; background: #fff; }
""" % (2 * WIDTH, 2 * HEIGHT)
SCRIPTS = {
    "empty.js": "",
    "figure.js": """
const context = document.getElementById("Field").getContext("2d", {alpha: false});
context.fillStyle = "#fff";
context.fillRect(0, 0, %d, %d);
const figure = new ImageData(15, 23);
let frame = 0;
setInterval(() => {
    frame = (frame + 1) %% 3;
    for (let i = 0; i < figure.data.length; i += 4) {
        const ink = (i / 4 + frame) %% 3 == 0 ? 0 : 255;
        figure.data[i] = figure.data[i + 1] = figure.data[i + 2] = ink;
        figure.data[i + 3] = 255;
    }
    context.putImageData(figure, 110, 315);
}, 100);
""" % (WIDTH, HEIGHT),
    "timers.js": """
setInterval(() => {}, 100);
for (let i = 0; i < 3; ++i) {
    setInterval(() => {}, 10);
}
""",
    "imagedata.js": """
const context = document.getElementById("Field").getContext("2d", {alpha: false});
const field = new ImageData(%d, %d);
for (let i = 0; i < field.data.length; i += 4) {
    field.data[i] = field.data[i + 1] = field.data[i + 2] = (i >> 2) %% 7 == 0 ? 0 : 255;
    field.data[i + 3] = 255;
}
setInterval(() => {}, 100);
setInterval(() => {}, 10);
setInterval(() => {}, 10);
setInterval(() => context.putImageData(field, 0, 0), 10);
setInterval(() => {}, 10);
setInterval(() => {}, 200);
setInterval(() => {}, 1000);
""" % (WIDTH, HEIGHT),
}
YARDSTICKS = [("empty page", "empty"), ("figure page", "figure"), ("timers page", "timers"),
              ("ImageData page", "imagedata")]


def write_yardsticks(folder):
    with open(os.path.join(folder, "yardstick.css"), "w") as out:
        out.write(STYLE)
    for script, text in SCRIPTS.items():
        with open(os.path.join(folder, script), "w") as out:
            out.write(text)
        with open(os.path.join(folder, script[:-3] + ".html"), "w") as out:
            out.write(PAGE % script)


def children(pid):
    """Every process descended from `pid`, and itself."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    found, todo = {pid}, [pid]
    while todo:
        parent = todo.pop()
        for child, its in parents.items():
            if its == parent and child not in found:
                found.add(child)
                todo.append(child)
    return found


def cpu_ns(pid):
    """The CPU time of the process's threads so far, to the nanosecond."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
                total += int(stat.read().split()[0])
        except OSError:
            pass  # the thread has just ended
    return total


def session_cpu(browser, seconds):
    """CPU % of one core of the whole browser session over `seconds`."""
    root = browser.process.pid
    start = {pid: cpu_ns(pid) for pid in children(root)}
    began = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - began
    used = sum(cpu_ns(pid) - start.get(pid, 0) for pid in children(root))
    return 100 * used / 1e9 / elapsed


# Counts the page's timeouts as they are called.
COUNT_TIMEOUTS = """(() => {
    window.quarvelTimeouts = 0;
    const setTimeoutAsItIs = window.setTimeout;
    window.setTimeout = function (callback, ...rest) {
        return setTimeoutAsItIs(function (...values) {
            ++quarvelTimeouts;
            return callback(...values);
        }, ...rest);
    };
})();"""


# Plays on: Space a moment after each notice opens, to dismiss it, and Space again for
# the next game, as key events of the page's own (the game reads their codes).
PLAY_ON = """document.addEventListener("DOMContentLoaded", () => {
    const notice = document.getElementById("Notice");
    new MutationObserver(() => {
        if (!notice.open) {
            return;
        }
        setTimeout(() => {
            for (const type of ["keydown", "keyup", "keydown", "keyup"]) {
                window.dispatchEvent(new KeyboardEvent(type, {code: "Space", key: " "}));
            }
        }, 100);
    }).observe(notice, {attributes: true, attributeFilter: ["open"]});
});"""


def measure(chromium, url, seconds, settle, playing=False, game=False):
    """The session's CPU over `seconds`, after `settle` seconds, and for a game the
    timeouts called a second over them and the first frame's time after the load
    event."""
    browser = Chromium(chromium, width=800, height=900)
    try:
        if game:
            browser.call("Page.enable")
            browser.call("Page.addScriptToEvaluateOnNewDocument", source=COUNT_TIMEOUTS)
        if playing:
            browser.call("Page.addScriptToEvaluateOnNewDocument", source=PLAY_ON)
        browser.open(url)
        first = None
        if game:
            deadline = time.monotonic() + 10
            while first is None and time.monotonic() < deadline:
                first = browser.evaluate("""(() => {
                    const load = performance.getEntriesByType("navigation")[0].loadEventStart;
                    const frame = performance.getEntriesByName("quarvel-first-frame")[0];
                    return frame ? frame.startTime - load : null;
                })()""")
                time.sleep(0.05)
        time.sleep(settle)
        if playing:
            browser.press("Space")
        if not game:
            return session_cpu(browser, seconds), None, None
        called, began = browser.evaluate("quarvelTimeouts"), time.monotonic()
        cpu = session_cpu(browser, seconds)
        rate = (browser.evaluate("quarvelTimeouts") - called) / (time.monotonic() - began)
        return cpu, rate, first
    finally:
        browser.stop()


def spread(values, unit, digits=2):
    form = "%%.%df" % digits
    return "%s / %s / %s %s" % (form % min(values), form % statistics.median(values),
                                form % max(values), unit)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20, help="each CPU window")
    parser.add_argument("--settle", type=float, default=5,
                        help="from the load to the window's start")
    parser.add_argument("pages", nargs="+", metavar="NAME=FOLDER")
    args = parser.parse_args()
    games = [tuple(p.split("=", 1)) for p in args.pages]

    folder = tempfile.mkdtemp(prefix="quarvel-yardsticks-")
    write_yardsticks(folder)
    servers = [PageServer(SOURCE, folder)] + [PageServer(SOURCE, os.path.abspath(f))
                                              for _, f in games]
    figures = {}

    def note(name, value):
        figures.setdefault(name, []).append(value)

    try:
        for round_number in range(args.rounds):
            print("round %d of %d" % (round_number + 1, args.rounds), file=sys.stderr)
            for name, page in YARDSTICKS:
                note(name, measure(args.chromium, servers[0].url + page + ".html", args.seconds,
                                   args.settle)[0])
            for state in ("idle", "playing"):
                for (name, _), server in zip(games, servers[1:]):
                    cpu, rate, first = measure(args.chromium, server.url, args.seconds,
                                               args.settle, playing=state == "playing",
                                               game=True)
                    note("%s, %s" % (name, state), cpu)
                    note("%s, %s, timeouts" % (name, state), rate)
                    note("%s, first frame" % name, first)
    finally:
        for server in servers:
            server.stop()
        shutil.rmtree(folder, ignore_errors=True)

    f = figures
    print("min / median / max over %d rounds; CPU of the whole browser session in %% of one "
          "core over %.0f s windows, %.0f s after the load" % (args.rounds, args.seconds,
                                                               args.settle))
    rows = [(name, f[name], "%") for name, _ in YARDSTICKS]
    for name, page in games:
        idle, playing = f["%s, idle" % name], f["%s, playing" % name]
        rows += [("%s, idle" % name, idle, "%"),
                 ("  ... / figure page, same round",
                  [g / y for g, y in zip(idle, f["figure page"])], "x"),
                 ("  its timeouts called", f["%s, idle, timeouts" % name], "/s"),
                 ("%s, playing" % name, playing, "%"),
                 ("  ... / ImageData page, same round",
                  [g / y for g, y in zip(playing, f["ImageData page"])], "x"),
                 ("  its timeouts called", f["%s, playing, timeouts" % name], "/s"),
                 ("%s, first frame after the load" % name, f["%s, first frame" % name], "ms")]
        sizes = {n: os.path.getsize(os.path.join(page, n)) / 1024
                 for n in ("index.html", "page.js", "quarvel.js", "quarvel.wasm")}
        print("%s: module + script %.1f KB (quarvel.wasm %.1f, quarvel.js %.1f, page.js %.1f, "
              "index.html %.1f)" % (name, sum(sizes.values()), sizes["quarvel.wasm"],
                                    sizes["quarvel.js"], sizes["page.js"], sizes["index.html"]))
    for name, values, unit in rows:
        print("%-44s %s" % (name, spread(values, unit)))


if __name__ == "__main__":
    main()
