#!/usr/bin/env python3
"""The page's best score in local storage, in headless Chromium, through the page's own
storage code: a stored text with NUL and lone surrogates is read and comes back unit
for unit but for the value; a text far too long is left alone; a full storage keeps
the old text, the game plays on, and the next hit writes once there is room. Then two
tabs of the game, which share the storage: a tab whose best is lower keeps the higher
one that the other stored, at its hit and when the other stores it, and shows it at
its next status refresh; a lower one stored later changes nothing.

usage: web_storage_e2e.py --page FOLDER --source SOURCE_DIR --chromium CHROMIUM"""

import argparse
import json
import os
import re

from web_devtools import Chromium, PageServer
from web_e2e import STORAGE_KEY, Page
from xdesk import Checks, run_checked, wait_for

# The lines around the value hold what a C string or a UTF-8 round trip would lose: a
# NUL, lone surrogates (one ends the text), a pair. The note after the value makes
# every save rewrite it, whatever the game's score.
ODD_TEXT = ("[Other]\r\nK=a\0b\r\nL=a\ud800b\udc00c\udfff\r\nFace=\U0001F600\r\n"
            "[RankScore]\r\nScore=-3 points\r\nAfter=1\r\nEnd=\ud83d")
ODD_BEST = -3
# Far longer than a best-score file: not the game's.
LONG_TEXT = "[RankScore]\r\nScore=5\r\n" + ";" * 70000 + "\r\n"
# An empty value reads as 0, and any save makes the text longer, as a best score
# that gains a digit does.
SHORT_TEXT = "; mine\r\n[RankScore]\r\nScore=\r\n"

# Fills the origin's storage to the last unit with one more key, as other data of
# the page's would: the largest value that fits, found by halving.
FILL_STORAGE = """(() => {
    let filler = "";
    for (let size = 1 << 23; size >= 1; size >>= 1) {
        for (;;) {
            try {
                localStorage.setItem("filler", filler + "x".repeat(size));
                filler += "x".repeat(size);
            } catch (error) {
                break;
            }
        }
    }
    return filler.length;
})()"""

GROWS = """(() => {
    const text = localStorage.getItem(%s);
    try {
        localStorage.setItem(%s, text + "x");
    } catch (error) {
        return error.name;
    }
    localStorage.setItem(%s, text);
    return "written";
})()""" % ((json.dumps(STORAGE_KEY),) * 3)


def best_shown(page):
    match = re.fullmatch(r"최고점수: (-?\d+) ", page.status()[0])
    return int(match.group(1)) if match else None


def store_in(tab, text):
    """Stores `text` from `tab`'s own script: the other tabs hear of it, `tab` does not."""
    tab.evaluate("localStorage.setItem(%s, %s)" % (json.dumps(STORAGE_KEY), json.dumps(text)))


def two_tabs(browser, url, check):
    """Tab A and tab B start from a best of 12. B's script then stores 1000, as another
    copy of the game would have: A hears of it, B does not."""
    store_in(browser, "[RankScore]\r\nScore=12\r\n")
    browser.reload()
    a = Page(browser)
    tab = browser.new_tab()
    try:
        tab.call("Runtime.enable")
        tab.open(url)
        b = Page(tab)
        check(a.ready() and b.ready() and best_shown(a) == 12 and best_shown(b) == 12,
              "two tabs of the game show the stored best, 12")
        higher = "[RankScore]\r\nScore=1000\r\n"
        store_in(tab, higher)

        tab.call("Page.bringToFront")
        tab.press("Space")
        check(wait_for(lambda: b.notice()[0], 60), "tab B, its own best 12, is played to a hit")
        check(b.stored() == higher, "its hit leaves the higher best in the storage: %r"
              % b.stored())
        tab.press("Space")
        check(wait_for(lambda: not b.notice()[0], 2), "Space dismisses B's notice")
        check(best_shown(b) != 1000, "B's status bar changes only at its next refresh")
        tab.press("Space")
        check(best_shown(b) == 1000, "B's new game shows the best score 1000: %s"
              % b.status()[0])

        browser.call("Page.bringToFront")
        check(best_shown(a) == 12, "tab A, which heard of the stored 1000, shows it only at its "
              "next refresh")
        a.resize(801, 900)
        check(best_shown(a) == 1000, "A's next status refresh shows 1000: %s" % a.status()[0])
        store_in(tab, "[RankScore]\r\nScore=5\r\n")
        browser.pump(0.2)
        a.resize(800, 900)
        check(best_shown(a) == 1000, "a lower best stored later leaves A's at 1000")
        errors = [e for e in tab.events if e["method"] == "Runtime.exceptionThrown"]
        check(not errors, "tab B threw no error: %s" % errors[:1])
    finally:
        tab.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--chromium", required=True)
    args = parser.parse_args()
    check = Checks()

    server = PageServer(args.source, args.page)
    browser = None
    try:
        url = server.url
        browser = Chromium(args.chromium, width=800, height=900)
        page = Page(browser)
        browser.call("Runtime.enable")
        browser.open(url)

        def stored():
            """The stored string exactly: JSON escapes lone surrogates, as CDP's UTF-8
            would not keep them."""
            text = browser.evaluate("JSON.stringify(localStorage.getItem(%s))"
                                    % json.dumps(STORAGE_KEY))
            return json.loads(text)

        def play_to_hit(what):
            browser.press("Space")
            check(wait_for(lambda: page.notice()[0], 60), what)
            return best_shown(page)

        def dismiss():
            browser.press("Space")
            check(wait_for(lambda: not page.notice()[0], 2), "Space dismisses the notice")

        store_in(browser, ODD_TEXT)
        check(stored() == ODD_TEXT, "a text with NUL and lone surrogates is stored")
        browser.reload()
        check(page.ready() and best_shown(page) == ODD_BEST,
              "the page reads the best score after the NUL: %s" % page.status()[0])
        best = play_to_hit("a game is played to a hit")
        expected = ODD_TEXT.replace("Score=-3 points", "Score=%d" % best)
        check(stored() == expected,
              "after the save only the value has changed, the NUL and the surrogates are "
              "there unit for unit: %r" % stored())
        dismiss()

        store_in(browser, LONG_TEXT)
        browser.reload()
        check(page.ready() and best_shown(page) == 0,
              "a text far longer than a best-score file reads as 0")
        play_to_hit("a game is played to a hit")
        check(stored() == LONG_TEXT, "and the text is left as it was")
        dismiss()

        store_in(browser, SHORT_TEXT)
        browser.reload()
        check(page.ready() and best_shown(page) == 0, "a stored empty value reads as 0")
        filled = browser.evaluate(FILL_STORAGE)
        check(filled > 0 and browser.evaluate(GROWS) == "QuotaExceededError",
              "the storage is full: %d units more, and the stored text cannot grow by one"
              % filled)
        best = play_to_hit("with a full storage a game is played to a hit")
        check(stored() == SHORT_TEXT, "the failed write left the stored text as it was")
        dismiss()
        browser.evaluate("localStorage.removeItem('filler')")
        best = play_to_hit("the game plays on: with room again, the next game is played to a hit")
        check(stored() == SHORT_TEXT.replace("Score=", "Score=%d" % best),
              "and its hit writes the best score, %d: %r" % (best, stored()))
        browser.reload()
        check(wait_for(lambda: best_shown(page) == best, 5), "after a reload the best score is %d"
              % best)

        two_tabs(browser, url, check)

        errors = [e for e in browser.events if e["method"] == "Runtime.exceptionThrown"]
        check(not errors, "the page threw no error: %s" % errors[:1])
    finally:
        if browser is not None:
            browser.stop()
        server.stop()
    print("%d passed, 0 failed" % check.passed)


if __name__ == "__main__":
    run_checked(main)
