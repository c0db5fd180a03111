#!/usr/bin/env python3
"""The page in headless Chromium, served on 127.0.0.1 at a free port: keys go in as the
keyboard's, and the canvas's pixels, the page's elements, local storage and Web Audio
are checked. Prints the page's budget figures.

usage: web_e2e.py --page FOLDER --source SOURCE_DIR --sprites DIR --chromium CHROMIUM
                 --output DIR"""

import argparse
import json
import os
import re
import shutil
import tempfile
import time

from field_pictures import BLACK, black_in, shows
from web_devtools import Chromium, PageServer, canvas_picture
from xdesk import Checks, read_sprite, run_checked, wait_for

PLAYER_X, PLAYER_Y, FIELD_BOTTOM = 110, 315, 345
CAPTION = "알림"
NOTICE = "죽었습니다. Space bar를 누르시면 재시작 합니다."
STORAGE_KEY = "Quarvel/Score.ini"
# Notes each change of the page's elements as [element, what], the element by its id or
# as a part of its parent's; "(unchanged)" marks a write that left it as it was.
WATCH_ELEMENTS = """(() => {
    window.quarvelChanges = [];
    new MutationObserver(records => {
        for (const record of records) {
            const element = record.target.nodeType == Node.ELEMENT_NODE ? record.target
                                                                          : record.target.parentElement;
            const name = element.id || (element.parentElement.id + " part");
            let what = record.type;
            if (record.type == "attributes") {
                what += " " + record.attributeName;
                if (element.getAttribute(record.attributeName) === record.oldValue) {
                    what += " (unchanged)";
                }
            } else if (element.quarvelText === element.textContent) {
                what += " (unchanged)";
            }
            element.quarvelText = element.textContent;
            quarvelChanges.push([name, what]);
        }
    }).observe(document, {subtree: true, childList: true, characterData: true, attributes: true,
                          attributeOldValue: true});
    for (const element of document.querySelectorAll("*")) {
        element.quarvelText = element.textContent;
    }
})()"""
# Budgets of the page's size; the first frame's is measured from the load event.
SCRIPT_BUDGET_KB, TUNE_BUDGET_KB, FIRST_FRAME_BUDGET_MS = 250, 500, 200


class Page:
    """The game's page in the browser, read as a player would see it."""

    def __init__(self, browser):
        self.browser = browser

    def field(self):
        return canvas_picture(self.browser, "Field")

    def status(self):
        return self.browser.evaluate(
            "[...document.querySelectorAll('#StatusBar > span')].map(s => s.textContent)")

    def status_edges(self):
        return self.browser.evaluate(
            "[...document.querySelectorAll('#StatusBar > span')]"
            ".map(s => s.offsetLeft + s.offsetWidth)")

    def overlay(self):
        """(shown, text, rectangle in field pixels)"""
        return self.browser.evaluate("""(() => {
            const o = document.getElementById("PauseChild");
            const f = document.getElementById("Field").getBoundingClientRect();
            const r = o.getBoundingClientRect();
            const k = f.width / document.getElementById("Field").width;
            return [getComputedStyle(o).display != "none", o.textContent,
                    [(r.left - f.left) / k, (r.top - f.top) / k, r.width / k, r.height / k]];
        })()""")

    def notice(self):
        """(open, caption, text, buttons)"""
        return self.browser.evaluate("""(() => {
            const d = document.getElementById("Notice");
            return [d.open, document.getElementById("NoticeCaption").textContent,
                    document.getElementById("NoticeText").textContent,
                    [...d.querySelectorAll("button")].map(b => b.textContent)];
        })()""")

    def ready(self):
        """Waits for the game to have drawn its first frame: its keys are heard from then on."""
        return wait_for(lambda: self.browser.evaluate(
            "performance.getEntriesByName('quarvel-first-frame').length > 0"), 5)

    def stored(self):
        return self.browser.evaluate("localStorage.getItem(%s)" % json.dumps(STORAGE_KEY))

    def resize(self, width, height, ratio=1):
        """A size event, as a window being resized gives: the status bar is refreshed."""
        self.browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                          deviceScaleFactor=ratio, mobile=False)
        time.sleep(0.1)

    def scale(self):
        """Device pixels per field pixel, the canvas's image rendering, and whether its
        corner falls on a whole device pixel."""
        scale, rendering, left, top = self.browser.evaluate("""(() => {
            const c = document.getElementById("Field");
            const r = c.getBoundingClientRect();
            return [r.width * devicePixelRatio / c.width, getComputedStyle(c).imageRendering,
                    r.left * devicePixelRatio, r.top * devicePixelRatio];
        })()""")
        whole = lambda v: abs(v - round(v)) < 1e-3
        return [round(scale, 3), rendering, whole(left) and whole(top)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--sprites", required=True, help="the sprite bitmaps the build made")
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    sprite = lambda n: read_sprite(os.path.join(args.sprites, "%d.bmp" % n))
    standing = [sprite(101), sprite(102), sprite(103)]
    walking_right = [sprite(108), sprite(109), sprite(110)]
    hit = sprite(111)
    check = Checks()

    def standing_at(picture, x):
        return any(shows(picture, s, x, PLAYER_Y) for s in standing)

    def figure_x(picture, frames=standing):
        """Where the figure is, whichever of its `frames` is shown."""
        return next((x for x in range(0, 231)
                     if any(shows(picture, s, x, PLAYER_Y) for s in frames)), None)

    server = PageServer(args.source, args.page)
    browser = None
    try:
        url = server.url
        check(url.startswith("http://127.0.0.1:"), "the page is served at %s" % url)
        browser = Chromium(args.chromium, width=800, height=900)
        page = Page(browser)
        browser.call("Runtime.enable")
        browser.call("WebAudio.enable")
        page.resize(800, 900)
        browser.open(url)

        # The look of the page, before any key.
        first_frame = wait_for(lambda: browser.evaluate("""(() => {
            const load = performance.getEntriesByType("navigation")[0].loadEventStart;
            const frame = performance.getEntriesByName("quarvel-first-frame")[0];
            return frame ? [frame.startTime - load] : null;
        })()"""), 5)
        check(first_frame is not None, "the field is drawn on the canvas")
        check(browser.evaluate("document.title") == "Quarvel", "the title is Quarvel")
        idle = wait_for(lambda: (lambda p: p if standing_at(p, PLAYER_X) else None)(page.field()), 5)
        check(idle is not None, "the standing figure is drawn at (110, 315)")
        check(not black_in(idle, 0, 0, idle.width, PLAYER_Y), "no drops before the game starts")
        idle.save_ppm(os.path.join(args.output, "idle.ppm"))
        browser.evaluate(WATCH_ELEMENTS)
        time.sleep(1)
        changes = browser.evaluate("quarvelChanges.splice(0)")
        check(changes == [], "at rest the figure's frames go to the canvas, and nothing else of "
              "the page changes: %s" % changes[:3])
        check(page.status() == ["최고점수: 0 ", "점수: 0", "시간: 0 초"],
              "the status bar shows best score, score and time: %s" % page.status())
        check(page.status_edges() == [81, 162, 243], "its three parts end at 81, 162 and 243")
        starts = page.browser.evaluate(
            "[...document.querySelectorAll('#StatusBar > span')].map(s => [s.offsetLeft, s.offsetTop])")
        check(starts == [[0, 2], [83, 2], [164, 2]],
              "they begin 2 pixels after the part before and 2 below the bar's top: %s" % starts)
        check(page.scale() == [2, "pixelated", True],
              "in a 800 x 900 window the field is scaled by whole pixels: %s" % page.scale())
        page.resize(800, 880, ratio=2)
        check(page.scale() == [4, "pixelated", True],
              "with two device pixels to a CSS pixel, by 4: %s" % page.scale())
        page.resize(300, 420, ratio=1.5)
        check(page.scale() == [1, "pixelated", True],
              "and in a window too small for 2, by 1: %s" % page.scale())
        page.resize(800, 900)
        check(not any(e["params"]["context"]["contextState"] == "running"
                      for e in browser.events if e["method"] == "WebAudio.contextCreated"),
              "no sound before the player's first key")

        browser.evaluate("""window.quarvelKeys = [];
            window.addEventListener("keydown", e => quarvelKeys.push([e.code, e.defaultPrevented]));""")

        # Left, held with the keyboard's repeats, then released once.
        browser.key_down("ArrowLeft")
        for _ in range(12):
            time.sleep(0.03)
            browser.key_down("ArrowLeft", repeat=True)
        browser.key_up("ArrowLeft")
        time.sleep(0.05)  # the next composition shows it standing again
        moved = figure_x(page.field())
        check(moved is not None and moved < PLAYER_X - 30, "holding Left moves the figure (to %s)" % moved)
        time.sleep(0.2)
        check(figure_x(page.field()) == moved, "after the release it stays where it is")

        running = browser.wait_event("WebAudio.contextChanged", 5,
                                     lambda p: p["context"]["contextState"] == "running")
        check(running is not None, "the first key starts the sound")
        source = browser.wait_event("WebAudio.audioNodeCreated", 10,
                                    lambda p: p["node"]["nodeType"] == "AudioBufferSource")
        check(source is not None, "the decoded tune is played from a buffer")
        duration = browser.evaluate("""fetch("BGM.ogg").then(r => r.arrayBuffer())
            .then(b => new OfflineAudioContext(1, 1, 22050).decodeAudioData(b))
            .then(a => a.duration)""", awaited=True)
        check(duration > 10, "the tune decodes in the browser: %.1f s" % duration)

        # A page held up for a second (as a hidden or busy one is) gets its timeouts late:
        # it goes on from where it was and does not make up for the ticks it missed.
        browser.key_down("ArrowRight")
        time.sleep(0.05)
        before_stall = figure_x(page.field(), walking_right)
        browser.evaluate("""(() => {
            const start = performance.now();
            while (performance.now() - start < 1000) {}
        })()""")
        time.sleep(0.05)
        after_stall = figure_x(page.field(), walking_right)
        browser.key_up("ArrowRight")
        # Right moves 3 pixels a tick from near the left edge: the 100 ticks of the
        # second, made up for, would take it to the right edge at 230.
        check(before_stall is not None and after_stall is not None
              and 0 < after_stall - before_stall <= 40 * 3 < 230 - before_stall,
              "a page held up for a second goes on where it was (%s, then %s): no fast-forward"
              % (before_stall, after_stall))

        # A game: Space starts it and the drops fall; the pause freezes it.
        browser.evaluate("quarvelChanges.splice(0)")
        browser.press("Space")
        time.sleep(0.3)
        first = page.field()
        time.sleep(0.12)
        later = page.field()
        browser.press("Space")
        paused_at = time.monotonic()
        shown_at_once = page.overlay()[0]
        page.resize(800, 901)
        paused_time = page.status()[2]
        check(not shows(later, hit, PLAYER_X, PLAYER_Y, keyed=True), "no hit before the pause")
        check(standing_at(first, PLAYER_X), "Space starts a game with the figure at 110")
        player = (PLAYER_X, PLAYER_Y, PLAYER_X + 15, PLAYER_Y + 23)
        before = black_in(first, 0, 0, first.width, FIELD_BOTTOM, skip=player)
        after = black_in(later, 0, 0, later.width, FIELD_BOTTOM, skip=player)
        check(before and after and max(y for _, y in after) > max(y for _, y in before),
              "drops appear and fall")
        later.save_ppm(os.path.join(args.output, "playing.ppm"))

        check(not shown_at_once, "Space pauses, and the overlay is not shown at once")
        check(wait_for(lambda: page.overlay()[0], 3), "the overlay is shown")
        print("note - the overlay was shown %.2f s after the pause" % (time.monotonic() - paused_at))
        shown, text, rect = page.overlay()
        check(text == "PAUSE" and rect == [25, 100, 200, 100],
              "the overlay shows PAUSE at (25, 100), 200 x 100: %r %s" % (text, rect))
        frozen = page.field()
        time.sleep(1.5)
        still = page.field()
        check(black_in(frozen, 0, 0, 244, FIELD_BOTTOM, skip=player)
              == black_in(still, 0, 0, 244, FIELD_BOTTOM, skip=player), "the drops stand still")
        page.resize(800, 900)
        check(page.status()[2] == paused_time,
              "the clock stands still while paused: %s, then %s" % (paused_time, page.status()[2]))
        changes = browser.evaluate("quarvelChanges.splice(0)")
        check(["PauseChild", "attributes hidden"] in changes
              and not [c for c in changes if c[1].endswith("(unchanged)")],
              "through the game, the pause and two size events, only what changed was written: "
              "%s" % sorted(set(tuple(c) for c in changes)))
        prevented = browser.evaluate("quarvelKeys")
        check(prevented and all(p for _, p in prevented),
              "the page does nothing else with Space and the arrows: %s" % prevented[:3])

        browser.press("Space")
        check(not page.overlay()[0], "Space resumes and the overlay is hidden")

        # The hit, the notice and the best score.
        check(wait_for(lambda: page.notice()[0], 60), "a drop hits the figure and the notice opens")
        is_open, caption, text, buttons = page.notice()
        check(caption == CAPTION and text == NOTICE and buttons == ["OK"],
              "the notice has the caption, the text and one OK button")
        # The hit picture comes with the next drawing tick, just after the notice opens.
        over = wait_for(lambda: (lambda p: p if shows(p, hit, PLAYER_X, PLAYER_Y, keyed=True) else None)(
            page.field()), 2)
        check(over is not None, "the hit picture shows where the hit was")
        over.save_ppm(os.path.join(args.output, "over.ppm"))
        saved = page.stored() or ""
        match = re.fullmatch(r"\[RankScore\]\r?\nScore=(\d+)\r?\n?", saved)
        check(match is not None, "local storage holds the Score.ini text: %r" % saved)
        best = int(match.group(1))
        check(page.status()[0] == "최고점수: %d " % best, "the status bar shows that best score")

        # A second hit in the same fall pass opens the next notice right after the
        # first one closes, before the first one's close event: that event is stale.
        browser.evaluate("""(() => {
            const notice = document.getElementById("Notice");
            notice.close();
            notice.showModal();
        })()""")
        time.sleep(0.1)
        check(page.notice()[0] and shows(page.field(), hit, PLAYER_X, PLAYER_Y, keyed=True),
              "a notice opened right after another one closed stays open")

        browser.key_down("Space")
        check(not page.notice()[0], "Space dismisses the notice")
        browser.key_down("Space", repeat=True)
        browser.key_up("Space")
        time.sleep(0.3)
        check(shows(page.field(), hit, PLAYER_X, PLAYER_Y, keyed=True),
              "the key that dismissed it, repeats included, started no game")
        browser.press("Space")
        fresh = wait_for(lambda: (lambda p: p if standing_at(p, PLAYER_X) else None)(page.field()), 2)
        check(fresh is not None and page.status()[1] == "점수: 0", "a further Space starts a new game")
        check(not black_in(fresh, 0, 150, 244, FIELD_BOTTOM, skip=player),
              "the new game's field is clear of the old drops")

        browser.reload()
        check(wait_for(lambda: page.status()[0] == "최고점수: %d " % best, 5),
              "after a reload the best score is %d" % best)

        # A full storage: the game plays through a hit, and nothing stored changes.
        script = browser.call("Page.addScriptToEvaluateOnNewDocument", source="""
            Storage.prototype.setItem = function () {
                throw new DOMException("full", "QuotaExceededError");
            };""")
        browser.reload()
        check(page.ready(), "the page opens with a full storage")
        browser.press("Space")
        check(wait_for(lambda: page.notice()[0], 60), "a game is played to a hit")
        check(page.stored() == saved, "and what was stored is kept")
        button = browser.evaluate("""(() => {
            const r = document.getElementById("NoticeOk").getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        })()""")
        for kind in ("mousePressed", "mouseReleased"):
            browser.call("Input.dispatchMouseEvent", type=kind, x=button[0], y=button[1],
                         button="left", clickCount=1)
        check(wait_for(lambda: not page.notice()[0], 2), "a click on OK dismisses the notice")
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script["identifier"])

        # A disabled storage: the game starts with no best score and plays.
        browser.call("Page.addScriptToEvaluateOnNewDocument", source="""
            Object.defineProperty(window, "localStorage", {
                get() { throw new DOMException("denied", "SecurityError"); }
            });""")
        browser.reload()
        check(page.ready() and page.status() == ["최고점수: 0 ", "점수: 0", "시간: 0 초"],
              "with storage disabled the page opens with a best score of 0")
        browser.press("Space")
        time.sleep(0.3)
        check(black_in(page.field(), 0, 0, 244, PLAYER_Y), "and a game starts")

        errors = [e for e in browser.events if e["method"] == "Runtime.exceptionThrown"]
        check(not errors, "the page threw no error: %s" % errors[:1])
        browser.stop()
        browser = None

        # A tune that cannot be decoded: the game is silent and plays all the same.
        with tempfile.TemporaryDirectory(prefix="quarvel-web-") as broken:
            for name in ("index.html", "page.js", "quarvel.js", "quarvel.wasm"):
                shutil.copy(os.path.join(args.page, name), broken)
            with open(os.path.join(broken, "BGM.ogg"), "wb") as tune:
                tune.write(b"OggS" + bytes(range(256)) * 8)
            silent_server = PageServer(args.source, broken)
            try:
                browser = Chromium(args.chromium, width=800, height=900)
                page = Page(browser)
                browser.call("Runtime.enable")
                browser.open(silent_server.url)
                check(page.ready(), "with an undecodable tune the page opens")
                browser.press("Space")
                time.sleep(0.4)
                check(black_in(page.field(), 0, 0, 244, PLAYER_Y), "and a game is played, silently")
                errors = [e for e in browser.events if e["method"] == "Runtime.exceptionThrown"]
                check(not errors, "without an error: %s" % errors[:1])
            finally:
                silent_server.stop()

        # The budgets.
        sizes = {name: os.path.getsize(os.path.join(args.page, name))
                 for name in ("index.html", "page.js", "quarvel.js", "quarvel.wasm", "BGM.ogg")}
        script_kb = sum(v for k, v in sizes.items() if k != "BGM.ogg") / 1024
        budgets = [
            "budget - module + script: %.1f KB (quarvel.wasm %.1f, quarvel.js %.1f, page.js %.1f, "
            "index.html %.1f; budget %d KB)" % (
                script_kb, sizes["quarvel.wasm"] / 1024, sizes["quarvel.js"] / 1024,
                sizes["page.js"] / 1024, sizes["index.html"] / 1024, SCRIPT_BUDGET_KB),
            "budget - tune: %.1f KB (budget %d KB)" % (sizes["BGM.ogg"] / 1024, TUNE_BUDGET_KB),
            "budget - first frame on the canvas %.1f ms after the load event (budget %d ms)"
            % (first_frame[0], FIRST_FRAME_BUDGET_MS),
        ]
        print("\n".join(budgets))
        with open(os.path.join(args.output, "budgets.txt"), "w") as out:
            out.write("\n".join(budgets) + "\n")
    finally:
        if browser is not None:
            browser.stop()
        server.stop()
    print("%d passed, 0 failed" % check.passed)


if __name__ == "__main__":
    run_checked(main)
