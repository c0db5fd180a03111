#!/usr/bin/env python3
"""End to end, black box: quarvel.exe under Wine on a private X server, played with
real key presses and read from the screen, from its windows and from its file.

    win32_e2e.py --program quarvel.exe --probe win32_probe.exe --sources DIR --output DIR

A prepared Wine prefix is taken from $QUARVEL_WINE_TEMPLATE when it names one (the
test copies it); otherwise the test prepares its own.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import win32_wine  # noqa: E402
import xdesk  # noqa: E402
from xdesk import wait_for  # noqa: E402

FIELD_WIDTH = 244
PLAYER_START_X, PLAYER_Y, PLAYER_MAX_X = 110, 315, 230
OVERLAY = (25, 100, 200, 100)
WHITE, BLACK, RED = (255, 255, 255), (0, 0, 0), (255, 0, 0)
STANDING, WALK_LEFT, WALK_RIGHT, HIT = (101, 102, 103), (105, 106, 107), (108, 109, 110), (111,)
NOTICE_CAPTION = "알림"
NOTICE_TEXT = "죽었습니다. Space bar를 누르시면 재시작 합니다."
OLDER_BEST = 1234  # kept in the Windows folder, as the game's earlier versions did


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok:", what)


class Game:
    """One run of the program in its own prefix on its own X server."""

    def __init__(self, args, folder, dpi=None):
        self.args = args
        self.folder = folder
        self.prefix = os.path.join(folder, "prefix")
        template = os.environ.get("QUARVEL_WINE_TEMPLATE")
        if not win32_wine.is_prefix(template):
            template = os.path.join(folder, "prepared")
            win32_wine.make_prefix(template)
        win32_wine.copy_prefix(template, self.prefix)
        # Each field pixel takes scale x scale screen pixels.
        self.scale = 1
        if dpi is None:
            self.desk = xdesk.Desktop(with_sound=False)
        else:
            win32_wine.set_dpi(self.prefix, dpi)
            self.scale = dpi // 96
            self.desk = xdesk.Desktop(with_sound=False, screen="1280x1024x24")
        self.env = win32_wine.wine_env(self.prefix, self.desk.env)
        self.desk.env = self.env
        win32_wine.start_server(self.env)
        # The sprite bitmaps the build made, in the build folder beside the program.
        sprites = os.path.join(os.path.dirname(os.path.abspath(args.program)), "sprites")
        self.sprites = {number: xdesk.read_sprite(os.path.join(sprites, "%d.bmp" % number))
                        for number in range(101, 112)}
        self.process = None
        self.window = None
        self.shots = 0

    def start(self):
        # From a folder of its own, so that BGM.mid is found beside the program.
        self.process = subprocess.Popen(["wine", self.args.program], env=self.env,
                                        cwd=self.folder, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.window = self.desk.find_window("Quarvel", timeout=60)
        check(self.window is not None, "a window titled Quarvel appears")
        self.desk.focus(self.window)

    def probe(self, *what):
        result = subprocess.run(["wine", self.args.probe, *what], env=self.env,
                                capture_output=True)
        if result.returncode != 0:
            return None
        lines = result.stdout.decode("utf-8").splitlines()
        values = {}
        for line in lines:
            name, _, value = line.rstrip("\r").partition("=")
            values.setdefault(name, []).append(value)
        return {name: found[0] if len(found) == 1 else found for name, found in values.items()}

    def layout(self):
        found = self.probe("window")
        number = lambda name: int(found[name])
        self.origin = (number("client.screen.x"), number("client.screen.y"))
        return found, number

    def capture(self, name=None):
        picture = self.desk.capture(self.window)
        if name is not None:
            self.shots += 1
            os.makedirs(self.args.output, exist_ok=True)
            picture.save_png(os.path.join(self.args.output, "%02d-%s.png" % (self.shots, name)))
        return picture

    def pixel(self, picture, x, y):
        return picture.at(self.origin[0] + x, self.origin[1] + y)

    def matches(self, picture, x, number):
        """The sprite `number` is on screen at field position (x, PLAYER_Y), every pixel a
        square of `scale` x `scale`; red pixels are see-through."""
        s = self.scale
        for row, line in enumerate(self.sprites[number]):
            for column, colour in enumerate(line):
                # The last column at x 230 lies beyond the 244-wide client area.
                if x + column >= FIELD_WIDTH:
                    break
                if colour == RED:
                    continue
                for dx in range(s):
                    for dy in range(s):
                        if self.pixel(picture, (x + column) * s + dx,
                                      (PLAYER_Y + row) * s + dy) != colour:
                            return False
        return True

    def player(self, picture, numbers):
        """(x, sprite) of the player drawn with one of `numbers`, or None."""
        for x in range(0, PLAYER_MAX_X + 1):
            for number in numbers:
                if self.matches(picture, x, number):
                    return x, number
        return None

    def field(self, picture, bottom=PLAYER_Y - 5):
        return [self.pixel(picture, x, y) for y in range(0, bottom) for x in range(FIELD_WIDTH)]

    def lowest_dark_row(self, picture, bottom=PLAYER_Y - 5):
        lowest = -1
        for y in range(0, bottom):
            if any(self.pixel(picture, x, y) == BLACK for x in range(FIELD_WIDTH)):
                lowest = y
        return lowest

    def notice_window(self, timeout):
        def found():
            out = self.desk.run("xdotool", "search", "--onlyvisible", "--name",
                                "^%s$" % NOTICE_CAPTION, check=False)
            return out.split()[0] if out else None
        return wait_for(found, timeout, step=0.1)

    def score_file(self):
        found = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Local",
                                       "Quarvel", "Score.ini"))
        return found[0] if found else None

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        self.desk.stop()


def check_window(game):
    found, number = game.layout()
    check(number("outer.width") == 250 and number("outer.height") == 400,
          "the outer size is 250 x 400")
    check(found["style.caption"] == "1" and found["style.sysmenu"] == "1" and
          found["style.minimizebox"] == "1" and found["style.maximizebox"] == "0" and
          found["style.thickframe"] == "0",
          "caption, system menu and minimise box, no sizing border or maximise box")
    check(number("client.width") == FIELD_WIDTH, "the client area is 244 wide")
    status_top = number("msctls_statusbar32.y")
    check(found["msctls_statusbar32.visible"] == "1" and
          status_top + number("msctls_statusbar32.height") == number("client.height") and
          number("msctls_statusbar32.width") == FIELD_WIDTH,
          "the status bar runs along the bottom of the client area")
    check(status_top >= PLAYER_Y + 23, "the field down to the player's feet is above the status bar")
    check((number("PauseChild.x"), number("PauseChild.y"), number("PauseChild.width"),
           number("PauseChild.height")) == OVERLAY and found["PauseChild.visible"] == "0",
          "the hidden pause overlay is at (25, 100), 200 x 100")
    return status_top, number("msctls_statusbar32.height")


def check_status_texts(game, picture, status_top, status_height):
    """Each third of the status bar shows its text: dark pixels inside the part's frame."""
    width = FIELD_WIDTH * game.scale
    left = 0
    for part, right in enumerate(width // 3 * part for part in (1, 2, 3)):
        inner = [game.pixel(picture, x, y) for x in range(left + 3, right - 3)
                 for y in range(status_top + 4, status_top + status_height - 3)]
        background = max(set(inner), key=inner.count)
        drawn = sum(1 for colour in inner if colour != background and sum(colour) < 300)
        check(drawn >= 20, "status part %d shows its text" % part)
        left = right
    # Texts drawn larger than the field's scale, as the system's own font is between
    # two whole scales, would not fit their thirds: at 100 % they are 11 rows tall.
    inked = [y for y in range(status_top + 2, status_top + status_height - 1)
             if any(sum(game.pixel(picture, x, y)) < 300 for x in range(3, width - 6))]
    check(max(inked) - min(inked) + 1 <= 14 * game.scale,
          "the status texts are drawn at the field's scale")


def check_idle(game, status_top, status_height):
    picture = wait_for(lambda: (lambda shot: shot if game.player(shot, STANDING) else None)(
        game.capture()), 10)
    check(picture is not None and game.player(picture, STANDING)[0] == PLAYER_START_X,
          "the standing figure is drawn at x 110")
    game.capture("idle")
    check(all(colour == WHITE for colour in game.field(picture)), "the idle field has no drops")
    seen = set()
    deadline = time.monotonic() + 2
    while len(seen) < 2 and time.monotonic() < deadline:
        seen.add(game.player(game.capture(), STANDING)[1])
    check(len(seen) >= 2, "the standing frames cycle")

    check_status_texts(game, picture, status_top, status_height)


def check_walking(game):
    game.desk.key_down("Left")
    time.sleep(0.4)
    walking = game.player(game.capture("walking-left"), WALK_LEFT)
    game.desk.key_up("Left")
    check(walking is not None and walking[0] < PLAYER_START_X,
          "Left walks the figure left, drawn walking left")
    time.sleep(0.2)
    stopped = game.player(game.capture(), STANDING)
    check(stopped is not None and stopped[0] <= walking[0] + 3,
          "releasing Left stops the figure, standing")
    game.desk.key_down("Right")
    time.sleep(0.4)
    walking = game.player(game.capture("walking-right"), WALK_RIGHT)
    game.desk.key_up("Right")
    check(walking is not None and walking[0] > stopped[0],
          "Right walks the figure right, drawn walking right")


def dismiss_notice(game, notice):
    game.desk.focus(notice)
    game.desk.key("space")
    check(wait_for(lambda: game.notice_window(0) is None, 5), "Space dismisses the notice")
    game.desk.focus(game.window)


def start_and_pause(game):
    """Starts a game, sees the drops fall and pauses it: the moment of the pause, or None
    when a hit came first."""
    game.desk.key("space")
    first = wait_for(lambda: (lambda shot: shot if game.lowest_dark_row(shot) >= 0 else None)(
        game.capture()), 2, step=0.01)
    check(first is not None, "Space starts a game: drops appear")
    check((game.player(first, STANDING) or (None,))[0] == PLAYER_START_X,
          "the new game puts the figure at 110")
    time.sleep(0.15)
    second = game.capture("playing")
    check(game.lowest_dark_row(second) > game.lowest_dark_row(first), "the drops fall")
    game.desk.key("space")
    paused_at = time.monotonic()
    notice = game.notice_window(0.3)
    if notice is not None:
        print("a drop hit before the pause; once more")
        dismiss_notice(game, notice)
        return None
    return paused_at


def check_play_and_pause(game):
    # A slow machine may let the first drops reach the figure before the pause.
    paused_at = next(filter(None, (start_and_pause(game) for _ in range(3))), None)
    check(paused_at is not None, "Space pauses a game in progress")
    frozen = game.capture()
    check(game.probe("window")["PauseChild.visible"] == "0",
          "the overlay stays hidden for the first moments of the pause")
    time.sleep(0.3)
    check(game.field(game.capture(), bottom=OVERLAY[1]) == game.field(frozen, bottom=OVERLAY[1]),
          "the drops stand still while paused")
    shown = wait_for(lambda: game.probe("window")["PauseChild.visible"] == "1", 2, step=0.05)
    shown_after = time.monotonic() - paused_at
    check(shown and shown_after >= 0.8, "the overlay shows about a second after the pause")
    picture = game.capture("paused")
    x0, y0, width, height = OVERLAY
    border = [game.pixel(picture, x, y0) for x in range(x0, x0 + width)]
    text = [game.pixel(picture, x, y) for x in range(x0 + 60, x0 + 140)
            for y in range(y0 + 35, y0 + 65)]
    check(len(set(border)) == 1 and border[0] != WHITE, "the overlay has its border")
    check(sum(1 for colour in text if colour == BLACK) >= 30, "the overlay shows PAUSE")
    game.desk.key("space")
    check(wait_for(lambda: game.probe("window")["PauseChild.visible"] == "0", 3, step=0.05),
          "Space resumes the game and hides the overlay")


def check_hit(game):
    # A figure that stands still under the falling drops is hit before long.
    notice = game.notice_window(timeout=90)
    check(notice is not None, "a hit shows the notice titled 알림")
    found = game.probe("notice")
    check(found is not None and found.get("caption") == NOTICE_CAPTION and
          found.get("text") == NOTICE_TEXT, "the notice says: " + NOTICE_TEXT)
    check(found.get("button") == "OK" and "icon" not in found, "the notice has only OK, no icon")
    check(found.get("owner.class") == "Quarvel" and found.get("owner.enabled") == "0",
          "the notice is modal, owned by the main window")
    picture = game.capture("hit")
    check(game.player(picture, HIT) is not None, "the figure is shown hit")

    score_file = game.score_file()
    check(score_file is not None, "Score.ini appears in the local application data")
    with open(score_file, "rb") as stored:
        saved = stored.read()
    check(b"[RankScore]" in saved and b"Score=%d" % OLDER_BEST in saved,
          "it holds [RankScore] and Score=, carried over from the Windows folder's file")
    return notice, saved


def check_after_hit(game, notice):
    dismiss_notice(game, notice)
    first = game.capture()
    time.sleep(0.4)
    second = game.capture("after-notice")
    check(game.player(second, HIT) is not None and game.field(first) == game.field(second),
          "the key that dismissed the notice does not start a game")
    game.desk.key("space")
    check(wait_for(lambda: (game.player(game.capture(), STANDING) or (None,))[0] ==
                   PLAYER_START_X, 3), "a further Space starts a new game")


def check_close(game, saved):
    game.desk.close_window(game.window)
    try:
        code = game.process.wait(20)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "closing the window ends the program with 0")
    with open(game.score_file(), "rb") as stored:
        check(stored.read() == saved, "closing during a game leaves Score.ini as it was")


def check_scaled(game):
    """At a system scale of 200 % or more the field is drawn in whole-pixel squares, and
    the window grows so that it holds the field above the larger status bar."""
    found, number = game.layout()
    s = game.scale
    check(number("client.width") == FIELD_WIDTH * s, "the client area is %d x 244 wide" % s)
    status_top = number("msctls_statusbar32.y")
    check(status_top >= (PLAYER_Y + 23) * s and
          status_top + number("msctls_statusbar32.height") == number("client.height"),
          "the scaled field down to the player's feet is above the status bar")
    check((number("PauseChild.x"), number("PauseChild.y"), number("PauseChild.width"),
           number("PauseChild.height")) == tuple(value * s for value in OVERLAY),
          "the pause overlay is scaled with the field")
    picture = wait_for(lambda: (lambda shot: shot if game.player(shot, STANDING) else None)(
        game.capture()), 10)
    check(picture is not None and game.player(picture, STANDING)[0] == PLAYER_START_X,
          "the standing figure is drawn at x 110 in %d x %d squares" % (s, s))
    game.capture("scaled")
    check_status_texts(game, picture, status_top, number("msctls_statusbar32.height"))
    game.desk.close_window(game.window)
    try:
        code = game.process.wait(20)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "closing the window ends the program with 0")


def play_whole_game(game):
    windows = os.path.join(game.prefix, "drive_c", "windows", "Score.ini")
    with open(windows, "wb") as older:
        older.write(b"[RankScore]\r\nScore=%d\r\n" % OLDER_BEST)
    game.start()
    status = check_window(game)
    check_idle(game, *status)
    check_walking(game)
    check_play_and_pause(game)
    notice, saved = check_hit(game)
    check_after_hit(game, notice)
    check_close(game, saved)


def capture_failure(game):
    """The window as it was when a check failed, if it is still there."""
    try:
        game.capture("failure")
    except Exception:  # the window may be gone
        pass


def run_game_test(game, folder, test, on_failure=None):
    """Runs `test` with `game`: 0 when its checks hold, 1 after the first that fails, once
    `on_failure` has shown why. The game's Wine prefix and then the test's folder go."""
    try:
        test()
    except Failure as failure:
        print("FAILED:", failure)
        if on_failure is not None:
            on_failure()
        return 1
    finally:
        game.stop()
        shutil.rmtree(game.prefix, ignore_errors=True)
    shutil.rmtree(folder, ignore_errors=True)
    return 0


def main():
    parser = argparse.ArgumentParser()
    for name in ("program", "probe", "sources", "output"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--dpi", type=int, help="play nothing; check the field's scaling at this DPI")
    args = parser.parse_args()
    shutil.rmtree(args.output, ignore_errors=True)
    os.makedirs(args.output)
    folder = tempfile.mkdtemp(prefix="quarvel-win32-", dir=args.output)
    game = Game(args, folder, args.dpi)

    def test():
        if args.dpi is None:
            play_whole_game(game)
        else:
            game.start()
            check_scaled(game)

    return run_game_test(game, folder, test, lambda: capture_failure(game))


if __name__ == "__main__":
    sys.exit(main())
