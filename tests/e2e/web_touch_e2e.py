#!/usr/bin/env python3
"""The page on an emulated phone in headless Chromium: played by touch, fitted to the
screen in both orientations, installed from its manifest, and opened again without a
network. The page is served from a sub-folder of the site, from a copy of its folder, so
that a changed build can be served in its place.

usage: web_touch_e2e.py --page FOLDER --source SOURCE_DIR --sprites DIR --chromium CHROMIUM
                       --output DIR"""

import argparse
import base64
import json
import math
import os
import shutil
import subprocess
import tempfile
import time

from field_pictures import black_in, shows
from web_devtools import Chromium, PageServer, Picture
from web_e2e import PLAYER_X, PLAYER_Y, FIELD_BOTTOM, Page
from xdesk import Checks, read_sprite, run_checked, wait_for

PHONE = (390, 844)  # CSS pixels, portrait
TAP_MS = 120  # how long a touch is held before it walks
STEP, TICK_MS = 3, 10  # a held arrow's pixels per tick
GAME_HEIGHT = 375 + 22  # the field and the status bar
SUB_FOLDER = "games/quarvel"

# The canvas's pixels and the page's clock at the moment they were read.
TIMED_PIXELS = """(() => {
    const now = performance.now();
    const canvas = document.getElementById("Field");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return [now, canvas.width, canvas.height, btoa(text)];
})()"""

# An image of the page's folder as [width, height, base64 RGBA].
IMAGE_PIXELS = """fetch(%s).then(r => r.blob()).then(b => createImageBitmap(b)).then(image => {
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, image.width, image.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return [image.width, image.height, btoa(text)];
})"""


class Fingers:
    """Touches on the screen: a start or a move lists every point down, an end the one
    lifted."""

    def __init__(self, browser):
        self.browser = browser
        self.points = {}

    def _send(self, kind, points):
        self.browser.call("Input.dispatchTouchEvent", type=kind, touchPoints=[
            {"x": x, "y": y, "id": ident} for ident, (x, y) in sorted(points.items())])

    def down(self, ident, point):
        self.points[ident] = point
        self._send("touchStart", self.points)

    def move(self, ident, point):
        self.points[ident] = point
        self._send("touchMove", self.points)

    def up(self, ident):
        self._send("touchEnd", {ident: self.points.pop(ident)})

    def tap(self, point):
        self.down(0, point)
        self.up(0)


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
    walking_left = [sprite(105), sprite(106), sprite(107)]
    walking_right = [sprite(108), sprite(109), sprite(110)]
    hit = sprite(111)
    check = Checks()

    def figure_x(picture, frames=standing + walking_left + walking_right):
        return next((x for x in range(0, 231)
                     if any(shows(picture, s, x, PLAYER_Y) for s in frames)), None)

    def timed_field():
        now, width, height, data = browser.evaluate(TIMED_PIXELS)
        return now, Picture(width, height, base64.b64decode(data))

    def standing_still(timeout=2):
        """Where the figure stands once no arrow is held any more."""
        picture = wait_for(lambda: (lambda p: p if figure_x(p, standing) is not None else None)(
            page.field()), timeout)
        return figure_x(picture, standing) if picture else None

    def pointer_times(kind):
        return [stamp for event, stamp, _ in browser.evaluate("quarvelPointers") if event == kind]

    def phone(width, height, ratio=3):
        browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                     deviceScaleFactor=ratio, mobile=True)
        time.sleep(0.15)

    def field_point(across, down=0.5):
        """A point of the page, in CSS pixels, at fractions of the field's width and height."""
        return browser.evaluate("""(() => {
            const r = document.getElementById("Field").getBoundingClientRect();
            return [r.left + r.width * %f, r.top + r.height * %f];
        })()""" % (across, down))

    site = tempfile.mkdtemp(prefix="quarvel-web-touch-")
    folder = os.path.join(site, SUB_FOLDER)
    shutil.copytree(args.page, folder)
    server = PageServer(args.source, site)
    browser = None
    try:
        url = server.url + SUB_FOLDER + "/"
        browser = Chromium(args.chromium, width=PHONE[0], height=PHONE[1])
        page = Page(browser)
        browser.call("Runtime.enable")
        browser.call("WebAudio.enable")
        phone(*PHONE)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        # When the page's timeouts, which drive the game's timers, fall due, and when they
        # are called or cleared (the game aims again, at an event, one that is overdue).
        browser.call("Page.addScriptToEvaluateOnNewDocument", source="""
            window.quarvelTimeouts = [];
            const pending = new Map();
            const setTimeoutAsItIs = window.setTimeout;
            const clearTimeoutAsItIs = window.clearTimeout;
            window.setTimeout = function (callback, delay, ...rest) {
                const due = performance.now() + (delay || 0);
                const id = setTimeoutAsItIs(function (...values) {
                    pending.delete(id);
                    quarvelTimeouts.push([due, performance.now()]);
                    return callback(...values);
                }, delay, ...rest);
                pending.set(id, due);
                return id;
            };
            window.clearTimeout = function (id) {
                if (pending.has(id)) {
                    quarvelTimeouts.push([pending.get(id), performance.now()]);
                    pending.delete(id);
                }
                return clearTimeoutAsItIs(id);
            };""")
        browser.open(url)
        check(page.ready(), "the page opens from the sub-folder %s on a phone" % SUB_FOLDER)
        check(standing_still() == PLAYER_X, "the figure stands at %d" % PLAYER_X)
        browser.evaluate("""window.quarvelPointers = [];
            for (const kind of ["pointerdown", "pointerup"]) {
                window.addEventListener(kind, e => quarvelPointers.push(
                    [e.type, e.timeStamp, e.defaultPrevented]));
            }""")
        left, right = field_point(0.25), field_point(0.75)
        fingers = Fingers(browser)

        def cancelled_touch():
            """A touch the browser ends before the tap's time is over; answers whether the
            game took it and how late the game's timeouts due in the 100 ms after it came
            (or were cleared, overdue), at most."""
            fingers.down(1, left)
            time.sleep(0.08)
            browser.call("Input.dispatchTouchEvent", type="touchCancel", touchPoints=[])
            fingers.points.clear()
            time.sleep(0.15)
            _, down, taken = [p for p in browser.evaluate("quarvelPointers")
                              if p[0] == "pointerdown"][-1]
            # Taken out as they are read: the list stays short.
            ended = browser.evaluate("quarvelTimeouts.splice(0)")
            return taken, max([max(0, at - due) for due, at in ended if down < due < down + 100],
                              default=None)

        cancelled_touch()
        check(standing_still() == PLAYER_X and page.status()[1] == "점수: 0",
              "a cancelled touch neither walks nor taps")

        # Held on the left: no step until the tap's time is over, then a step a tick.
        fingers.down(1, left)
        time.sleep(0.04)
        now, early = timed_field()
        early_ms = now - pointer_times("pointerdown")[-1]
        if early_ms < TAP_MS:
            check(figure_x(early) == PLAYER_X,
                  "a touch held %.0f ms has not walked: it may yet be a tap" % early_ms)
        else:
            print("note - the page was read %.0f ms into the touch, too late to look" % early_ms)
        time.sleep(0.3)
        fingers.up(1)
        held = pointer_times("pointerup")[-1] - pointer_times("pointerdown")[-1]
        moved = PLAYER_X - standing_still()
        ticks = (held - TAP_MS) / TICK_MS
        check(moved % STEP == 0 and ticks / 2 <= moved / STEP <= math.ceil(ticks) + 1,
              "a touch held %.0f ms on the left half walks %d pixels left, %d steps in the %.1f "
              "ticks after the tap's time" % (held, moved, moved // STEP, ticks))
        check(all(prevented for _, _, prevented in browser.evaluate("quarvelPointers")),
              "the browser does nothing else with the touch")
        check(page.status()[1] == "점수: 0" and not black_in(page.field(), 0, 0, 244, PLAYER_Y),
              "a hold is no tap: no game has started")
        running = browser.wait_event("WebAudio.contextChanged", 5,
                                     lambda p: p["context"]["contextState"] == "running")
        check(running is not None, "the first touch, lifted, starts the sound")

        # A slide across the middle turns the walk at once.
        before = standing_still()
        fingers.down(1, left)
        time.sleep(0.25)
        fingers.move(1, right)
        turned = wait_for(lambda: (lambda x: [x] if x is not None else None)(
            figure_x(page.field(), walking_right)), 0.5)
        turned = turned and turned[0]
        time.sleep(0.3)
        fingers.up(1)
        after = standing_still()
        check(turned is not None and turned < before and after > turned + 10 * STEP,
              "a slide across the middle walks left (%s to %s), then right (to %s)"
              % (before, turned, after))

        # A finger on each half: both arrows held, the figure stands still; one lifted,
        # the other walks.
        before = standing_still()
        fingers.down(1, left)
        fingers.down(2, right)
        time.sleep(0.25)
        held = [figure_x(page.field(), walking_left)]
        time.sleep(0.1)
        held.append(figure_x(page.field(), walking_left))
        fingers.up(1)
        time.sleep(0.2)
        fingers.up(2)
        both = standing_still()
        check(None not in held and held[0] == held[1] and 0 <= before - held[0] <= 2 * STEP,
              "a finger on each half holds both arrows: the figure stands still (%s, %s)"
              % (before, held))
        check(both is not None and both - held[1] > 3 * STEP,
              "the right one alone walks right (%s to %s)" % (held[1], both))
        fingers.down(3, field_point(0.1, 1.1))
        time.sleep(0.3)
        fingers.up(3)
        below = standing_still()
        check(below is not None and below < both,
              "a touch below the field, on its left, walks left (%s to %s)" % (both, below))

        # The mouse's button held on the left walks as well.
        before = standing_still()
        mouse = dict(x=left[0], y=left[1], button="left", clickCount=1)
        browser.call("Input.dispatchMouseEvent", type="mousePressed", **mouse)
        time.sleep(0.3)
        browser.call("Input.dispatchMouseEvent", type="mouseReleased", **mouse)
        check(standing_still() < before, "the mouse's button held on the left walks left too")

        # A tap starts the game, pauses it and resumes it.
        fingers.tap(right)
        time.sleep(0.3)
        started = page.field()
        check(figure_x(started) == PLAYER_X and black_in(started, 0, 0, 244, FIELD_BOTTOM),
              "a tap starts a game: the figure at %d, drops falling" % PLAYER_X)
        fingers.tap(left)
        check(wait_for(lambda: page.overlay()[0], 3), "a tap pauses: the overlay shows PAUSE")
        frozen = black_in(page.field(), 0, 0, 244, PLAYER_Y)
        time.sleep(0.5)
        check(black_in(page.field(), 0, 0, 244, PLAYER_Y) == frozen, "the drops stand still")
        fingers.tap(right)
        check(not page.overlay()[0], "a tap resumes")
        time.sleep(0.2)
        check(black_in(page.field(), 0, 0, 244, PLAYER_Y) != frozen, "the drops fall again")

        # While the drops fall, a touch holds up none of the game's timers (the browser
        # would, waiting for a gesture, some 100 ms at every touch). Only the game's
        # touches count: a drop may end the game on the way, and the notice's touches
        # are the browser's, which holds the timeouts back until the touch ends; the
        # keys then close the notice and start a new game.
        delays, games = [], 1
        for _ in range(30):
            if len(delays) == 10:
                break
            if page.notice()[0]:
                browser.press("Space")
                browser.press("Space")
                games += 1
                time.sleep(0.2)
            taken, delay = cancelled_touch()
            if taken and delay is not None:
                delays.append(delay)
        delays.sort()
        # (Held back, such a timeout comes some 80 ms late; one slow one is forgiven.)
        check(len(delays) == 10 and delays[-2] < 40,
              "the game's timers go on through a touch: the timeouts due in the 100 ms after "
              "one come within %s ms of their time (%d game%s)"
              % (", ".join("%.0f" % d for d in delays), games, "s" if games > 1 else ""))

        # The notice: closed by a tap on its OK, and only so.
        check(wait_for(lambda: page.notice()[0], 60), "a drop hits the figure and the notice opens")
        over = wait_for(lambda: (lambda p: p if shows(p, hit, PLAYER_X, PLAYER_Y, keyed=True)
                                 else None)(page.field()), 2)
        check(over is not None, "the hit picture shows")
        fingers.tap(field_point(0.5, 0.9))
        fingers.tap(left)
        time.sleep(0.3)
        check(page.notice()[0] and page.field() == over,
              "taps beside the notice reach neither the notice nor the field")
        ok = browser.evaluate("""(() => {
            const r = document.getElementById("NoticeOk").getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        })()""")
        fingers.tap(ok)
        check(wait_for(lambda: not page.notice()[0], 2), "a tap on OK closes the notice")
        time.sleep(0.3)
        check(shows(page.field(), hit, PLAYER_X, PLAYER_Y, keyed=True),
              "the tap that closed it started no game")
        best = page.status()[0]
        fingers.tap(left)
        check(wait_for(lambda: figure_x(page.field(), standing) == PLAYER_X, 2)
              and page.status()[1] == "점수: 0", "the next tap starts a new game")
        for _ in range(5):
            if best != "최고점수: 0 ":
                break
            # The first drops hit before any passed: a further game, for a best score.
            check(wait_for(lambda: page.notice()[0], 60), "that game scored nothing: a further one")
            fingers.tap(ok)
            wait_for(lambda: not page.notice()[0], 2)
            best = page.status()[0]
            fingers.tap(left)
        browser.reload()
        check(page.ready() and page.status()[0] == best and best != "최고점수: 0 ",
              "after a reload the best score is kept: %s" % best)

        # No menu, no selection, no scrolling or zooming.
        check(browser.evaluate("""(() => {
            const field = document.getElementById("Field");
            return !field.dispatchEvent(new MouseEvent("contextmenu", {bubbles: true,
                                                                      cancelable: true}));
        })()"""), "a long press opens no menu")
        check(browser.evaluate("""[document.documentElement, document.body].every(e => {
            const style = getComputedStyle(e);
            return style.touchAction == "none" && style.userSelect == "none";
        })"""), "the page takes no touch for scrolling or zooming, and no text is selected")
        errors = [e for e in browser.events if e["method"] == "Runtime.exceptionThrown"]
        check(not errors, "the page threw no error: %s" % errors[:1])

        # The window fitted to the screen by whole device pixels, clear of the notches.
        # (A change of device pixels alone comes with no resize event: each step turns the
        # phone.)
        fits = {}
        phone(*PHONE[::-1])
        for ratio in (1, 2, 3):
            for width, height in (PHONE, PHONE[::-1]):
                phone(width, height, ratio)
                fits[(width, height, ratio)] = browser.evaluate("""(() => {
                    const c = document.getElementById("Field");
                    const w = document.getElementById("Quarvel").getBoundingClientRect();
                    return [c.getBoundingClientRect().width * devicePixelRatio / c.width,
                            getComputedStyle(c).imageRendering,
                            [w.left, w.top, w.right, w.bottom]];
                })()""")
                shot = browser.call("Page.captureScreenshot", format="png")["data"]
                name = "phone-%dx%d-at-%dx.png" % (width, height, ratio)
                with open(os.path.join(args.output, name), "wb") as out:
                    out.write(base64.b64decode(shot))
        for (width, height, ratio), (scale, rendering, box) in sorted(fits.items()):
            scale = round(scale, 3)
            inside = (box[0] >= 0 and box[1] >= 0 and box[2] <= width + 1e-6
                      and box[3] <= height + 1e-6)
            fitted = min(width * ratio / 244, height * ratio / GAME_HEIGHT)
            if fitted >= 1:
                check(inside and scale == int(fitted)
                      and rendering == "pixelated",
                      "%d x %d at %dx: scaled by %g whole device pixels, inside the viewport"
                      % (width, height, ratio, scale))
            else:
                check(inside and abs(scale - fitted) < 2e-3 and rendering == "auto",
                      "%d x %d at %dx: too small for one, shrunk smoothly by %.3f to fit"
                      % (width, height, ratio, scale))
        scales = lambda size: [round(fits[size + (r,)][0], 3) for r in (1, 2, 3)]
        check(scales(PHONE) == [1, 3, 4] and scales(PHONE[::-1]) == [0.982, 1, 2],
              "portrait 1, 3 and 4, landscape 0.982, 1 and 2 at 1x, 2x and 3x")
        # Insets that the window, centred on the whole screen, would reach into.
        for (width, height), inset, scale in (
                (PHONE, dict(top=47, bottom=34, left=40, right=40), 3),
                (PHONE[::-1], dict(top=70, bottom=21, left=47, right=47), 2)):
            browser.call("Emulation.setSafeAreaInsetsOverride", insets=inset)
            phone(width, height, 3)
            box = browser.evaluate("""(() => {
                const w = document.getElementById("Quarvel").getBoundingClientRect();
                return [w.left, w.top, w.right, w.bottom];
            })()""")
            check(box[0] >= inset["left"] and box[1] >= inset["top"]
                  and box[2] <= width - inset["right"] and box[3] <= height - inset["bottom"]
                  and abs((box[2] - box[0]) * 3 / 244 - scale) < 1e-3,
                  "%d x %d with safe-area insets %s: the window keeps clear of them, scaled by "
                  "%d: %s" % (width, height, inset, scale, box))
        browser.call("Emulation.setSafeAreaInsetsOverride", insets={})

        # Turned, the field is small in the middle of the screen; the halves reach its edges.
        phone(*PHONE[::-1])
        before = standing_still()
        for ident, point, what in ((1, field_point(0.3), "on the field's left half"),
                                   (2, (PHONE[1] - 20, PHONE[0] / 2), "at the screen's right edge")):
            fingers.down(ident, point)
            time.sleep(0.3)
            fingers.up(ident)
            after = standing_still()
            walked = before - after if ident == 1 else after - before
            check(walked > 3 * STEP, "turned, a touch held %s walks that way (%s to %s)"
                  % (what, before, after))
            before = after
        phone(*PHONE)

        # The manifest and its icons.
        link = browser.evaluate("document.querySelector('link[rel=manifest]').href")
        check(link == url + "manifest.webmanifest", "index.html links the manifest: %s" % link)
        manifest = browser.evaluate("fetch('manifest.webmanifest').then(r => r.json())", awaited=True)
        check(manifest["name"] == "Quarvel" and manifest["start_url"] == "./"
              and manifest["scope"] == "./" and manifest["display"] == "standalone"
              and manifest["orientation"] == "portrait" and manifest.get("theme_color")
              and manifest.get("background_color"),
              "the manifest: Quarvel, start and scope ./, standalone, portrait, its colours")
        icons = {}
        for icon in manifest["icons"]:
            width, height, data = browser.evaluate(IMAGE_PIXELS % json.dumps(icon["src"]),
                                                   awaited=True)
            icons[(icon["sizes"], icon.get("purpose", "any"))] = (
                icon["src"], Picture(width, height, base64.b64decode(data)),
                "%dx%d" % (width, height))
        check(sorted(icons) == [("192x192", "any"), ("512x512", "any"), ("512x512", "maskable")]
              and all(sizes == real for (sizes, _), (_, _, real) in icons.items()),
              "it names icons of 192 and 512 pixels and a maskable one, each of the size it "
              "claims: %s" % {k: v[2] for k, v in icons.items()})
        figure = standing[0]
        for (sizes, purpose), (src, picture, _) in sorted(icons.items()):
            size = picture.width
            alpha = [picture.rgba[i + 3] for i in range(0, len(picture.rgba), 4)]
            dark = [(i % size, i // size) for i in range(size * size)
                    if alpha[i] and picture.rgba[4 * i] == 0]
            # The figure's black pixels give the scale and the place of the sprite.
            sprite_dark = [(x, y) for y, row in enumerate(figure) for x, c in enumerate(row)
                           if c == (0, 0, 0)]
            scale = ((max(x for x, _ in dark) - min(x for x, _ in dark) + 1)
                     // (max(x for x, _ in sprite_dark) - min(x for x, _ in sprite_dark) + 1))
            left = min(x for x, _ in dark) - min(x for x, _ in sprite_dark) * scale
            top = min(y for _, y in dark) - min(y for _, y in sprite_dark) * scale
            drawn = shows(picture, figure, left, top, scale=scale)
            width, height = len(figure[0]) * scale, len(figure) * scale
            centred = abs(2 * left + width - size) <= 1 and abs(2 * top + height - size) <= 1
            if purpose == "maskable":
                corners = [(left, top), (left + width, top), (left, top + height),
                           (left + width, top + height)]
                check(drawn and centred and min(alpha) == 255
                      and all(math.hypot(x - size / 2, y - size / 2) <= 0.4 * size
                              for x, y in corners),
                      "%s: the standing figure by %d whole pixels, opaque to the edges, inside "
                      "the circle every mask keeps" % (src, scale))
            else:
                outside = sum(1 for a in alpha if a == 0)
                check(drawn and centred and outside == size * size - width * height
                      and (scale + 1) * len(figure) > size,
                      "%s: the standing figure by the largest whole number of pixels that fits, "
                      "%d, on a transparent square" % (src, scale))

        # The service worker: the page's files kept under a cache named after their content.
        scope = browser.evaluate("navigator.serviceWorker.ready.then(r => r.scope)", awaited=True)
        check(scope == url, "the service worker registers for the page's folder: %s" % scope)
        names = lambda: browser.evaluate("caches.keys()", awaited=True)
        cached = browser.evaluate("""caches.keys().then(n => caches.open(n[0]))
            .then(c => c.keys()).then(k => k.map(r => r.url))""", awaited=True)
        files = sorted(n for n in os.listdir(folder) if n != "service_worker.js")
        check(len(names()) == 1 and sorted(cached) == sorted([url] + [url + n for n in files]),
              "one cache, %s, holds every file of the page" % names())
        first_cache = names()[0]

        # Offline, with the page's files gone from the server too: a reload still plays.
        browser.call("Network.enable")
        browser.call("Network.emulateNetworkConditions", offline=True, latency=0,
                     downloadThroughput=-1, uploadThroughput=-1)
        os.rename(folder, folder + ".away")
        try:
            browser.reload(ignore_cache=False)
            check(page.ready(), "offline, a reload opens the page")
            fingers.tap(field_point(0.5))
            time.sleep(0.4)
            check(black_in(page.field(), 0, 0, 244, PLAYER_Y) and page.status()[0] == best,
                  "and plays a game, with the best score kept")
        finally:
            os.rename(folder + ".away", folder)
            browser.call("Network.emulateNetworkConditions", offline=False, latency=0,
                         downloadThroughput=-1, uploadThroughput=-1)

        # A new build: its worker takes over, under a new cache; the old cache goes.
        with open(os.path.join(folder, "page.js"), "a") as script:
            script.write("\nwindow.quarvelRebuilt = true;\n")
        subprocess.run(["cmake", "-DTEMPLATE=" + os.path.join(args.source, "web", "service_worker.js"),
                        "-DFOLDER=" + folder, "-P",
                        os.path.join(args.source, "tools", "make_service_worker.cmake")], check=True)
        browser.reload(ignore_cache=False)
        check(page.ready() and not browser.evaluate("!!window.quarvelRebuilt"),
              "the reload after a new build still opens the old release, whole")
        replaced = wait_for(lambda: (lambda n: n if len(n) == 1 and n != [first_cache] else None)(
            names()), 10)
        check(replaced is not None, "the new build's worker keeps the page under a new cache, "
              "%s, and the old one, %s, is deleted" % (replaced, first_cache))
        browser.reload(ignore_cache=False)
        check(page.ready() and browser.evaluate("!!window.quarvelRebuilt"),
              "the next opening is the new release")

        errors = [e for e in browser.events if e["method"] == "Runtime.exceptionThrown"]
        check(not errors, "the page threw no error: %s" % errors[:1])
    finally:
        if browser is not None:
            browser.stop()
        server.stop()
        shutil.rmtree(site, ignore_errors=True)
    print("%d passed, 0 failed" % check.passed)


if __name__ == "__main__":
    run_checked(main)
