#!/usr/bin/env python3
"""The built game in a real X server: keys go in through the X server, the window is
captured from it, and the pixels, the notice window, Score.ini and the sound that
reaches the audio server are checked.

usage: game_e2e.py QUARVEL SOURCE_DIR OUTPUT_DIR"""

import math
import os
import subprocess
import sys
import time

from field_pictures import BLACK, black_in, shows
from xdesk import Checks, Desktop, read_sprite, run_checked, wait_for

WHITE = (255, 255, 255)
PLAYER_Y, FIELD_BOTTOM = 315, 345


def uneven_pixels(picture, right, bottom, scale):
    """Places in the rectangle (0, 0, right, bottom) where a scale x scale square of
    device pixels is not one colour: a field pixel smeared or split."""
    found = []
    for top in range(0, bottom, scale):
        for left in range(0, right, scale):
            colour = picture.at(left, top)
            if any(picture.at(left + dx, top + dy) != colour
                   for dy in range(scale) for dx in range(scale)):
                found.append((left, top))
    return found


def standing_at(picture, standing):
    """Where the standing player is drawn along its line, or None."""
    for x in range(0, 231):
        if any(shows(picture, sprite, x, PLAYER_Y) for sprite in standing):
            return x
    return None


def icons(desk, window):
    """The window's _NET_WM_ICON pictures by size: rows of ARGB values, top row first."""
    out = desk.run("xprop", "-notype", "-id", window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON",
                   check=False)
    if "=" not in out:
        return {}
    numbers = [int(n) for n in out.split("=", 1)[1].replace(",", " ").split()]
    found = {}
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        pixels = numbers[2:2 + width * height]
        found[(width, height)] = [pixels[row * width:(row + 1) * width] for row in range(height)]
        numbers = numbers[2 + width * height:]
    return found


def icon_shows(icon, sprite):
    """The sprite scaled by the largest whole number that fits, centred on transparency."""
    size = len(icon)
    scale = min(size // len(sprite[0]), size // len(sprite))
    left, top = (size - len(sprite[0]) * scale) // 2, (size - len(sprite) * scale) // 2
    for y in range(size):
        for x in range(size):
            sx, sy = (x - left) // scale, (y - top) // scale
            if x >= left and y >= top and sx < len(sprite[0]) and sy < len(sprite):
                r, g, b = sprite[sy][sx]
                expected = 0xff000000 | r << 16 | g << 8 | b
            else:
                expected = None
            seen = icon[y][x]
            if (seen >> 24 != 0) if expected is None else seen != expected:
                return False
    return scale >= 1


def startup_wm_class(source):
    with open(os.path.join(source, "resources", "org.quarvel.Quarvel.desktop")) as entry:
        for line in entry:
            if line.startswith("StartupWMClass="):
                return line.strip().split("=", 1)[1]
    return None


def status_strip(picture):
    return picture.rows(FIELD_BOTTOM + 5, picture.height)


def main():
    quarvel, source, output = sys.argv[1:4]
    os.makedirs(output, exist_ok=True)
    # The sprite bitmaps the build made, in the build folder beside the program.
    sprites = os.path.join(os.path.dirname(os.path.abspath(quarvel)), "sprites")
    sprite = lambda n: read_sprite(os.path.join(sprites, "%d.bmp" % n))
    standing = [sprite(101), sprite(102), sprite(103)]
    hit = sprite(111)

    play(quarvel, source, output, standing, hit)
    start_scaled(quarvel, standing)
    print("%d passed, 0 failed" % check.passed)


check = Checks()


def play(quarvel, source, output, standing, hit):
    """A whole session: the window, its keys, a game to the notice, a pause, the close."""
    desk = Desktop(with_sound=True)
    game = None
    try:
        game = subprocess.Popen([quarvel], env=desk.env, cwd=desk.folder,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        window = desk.find_window("Quarvel")
        check(window is not None, "a window titled Quarvel appears")
        check(desk.run("xdotool", "getwindowname", window) == "Quarvel", "its title is Quarvel")
        check(desk.geometry(window) == (244, 375), "its client area is 244 x 375")
        wm_class = desk.property(window, "WM_CLASS")
        check(wm_class is not None and wm_class.split(", ")[-1].strip('"') ==
              startup_wm_class(source),
              "its class %s is the desktop entry's StartupWMClass" % wm_class)
        pictures = icons(desk, window)
        check(pictures and all(icon_shows(icon, standing[0]) for icon in pictures.values()),
              "its icon is the standing player scaled by whole pixels, in sizes %s"
              % sorted(pictures))
        desk.focus(window)

        idle = wait_for(lambda: (lambda p: p if any(shows(p, s, 110, PLAYER_Y) for s in standing)
                                 else None)(desk.capture(window)), 5)
        check(idle is not None, "the standing player is drawn at (110, 315)")
        check(not black_in(idle, 0, 0, 244, PLAYER_Y), "no drops before the game starts")
        idle.save_png(os.path.join(output, "idle.png"))

        # Minimised and restored as a window manager does it, by WM_STATE; the window
        # stays mapped here, so its status bar can be seen as laid out for no width.
        strip = status_strip(idle)
        desk.set_wm_state(window, 3)  # IconicState
        minimised = wait_for(lambda: (lambda p: p if len(set(status_strip(p))) <= 2 else None)(
            desk.capture(window)), 5)
        check(minimised is not None, "minimised, the status bar's parts have no width")
        desk.set_wm_state(window, 1)  # NormalState
        check(wait_for(lambda: status_strip(desk.capture(window)) == strip, 5),
              "restored, the status bar is laid out and its texts shown again")
        desk.focus(window)

        if desk.pulse is not None:
            samples = desk.record_sound(3)
            rms = math.sqrt(sum(s * s for s in samples) / max(len(samples), 1)) / 32768
            check(len(samples) > 2 * 44100 // 4 and rms > 0.005,
                  "the tune reaches the audio server (rms %.3f, %d samples)" % (rms, len(samples)))
        else:
            print("skipped - the tune reaching a sound server: there is no pulseaudio program "
                  "here to run a private one (./test leaves it out where it would take the "
                  "place of the desktop's own sound server)", flush=True)

        # Held for 0.2 s: one step of 3 pixels on each tick of the 10 ms floor, neither
        # faster (a 1 ms timer walks into the wall in 37 ms) nor much slower.
        before_down = time.monotonic()
        desk.key_down("Left")
        held_from = time.monotonic()
        time.sleep(0.2)
        held_until = time.monotonic()
        desk.key_up("Left")
        after_up = time.monotonic()
        stands = wait_for(lambda: standing_at(desk.capture(window), standing), 5)
        ticks = (110 - stands) // 3 if stands is not None else None
        check(stands is not None and (110 - stands) % 3 == 0,
              "holding Left moves the player in steps of 3 (to %s)" % stands)
        # One tick more for a period begun before the press, one for the release to arrive.
        check(ticks is not None and (held_until - held_from) / 0.010 / 4 <= ticks
              <= (after_up - before_down) / 0.010 + 2,
              "%s steps in %.0f-%.0f ms of holding: no faster than one each 10 ms"
              % (ticks, 1000 * (held_until - held_from), 1000 * (after_up - before_down)))

        desk.key("space")
        # The first drop comes at 0.2 s; both captures land before any drop can leave.
        time.sleep(0.35)
        first = desk.capture(window)
        time.sleep(0.15)
        later = desk.capture(window)
        player = (110, PLAYER_Y, 125, PLAYER_Y + 23)
        before = black_in(first, 0, 0, 244, FIELD_BOTTOM, skip=player)
        after = black_in(later, 0, 0, 244, FIELD_BOTTOM, skip=player)
        check(shows(first, standing[0], 110, PLAYER_Y) or shows(first, standing[1], 110, PLAYER_Y)
              or shows(first, standing[2], 110, PLAYER_Y), "Space starts a game with the player at 110")
        check(before, "drops appear after Space")
        check(max(y for _, y in after) > max(y for _, y in before), "the drops fall")
        later.save_png(os.path.join(output, "playing.png"))

        notice = desk.find_window("알림", timeout=60)
        check(notice is not None, "a drop hits the standing player and the notice opens")
        # The hit picture comes with the next drawing tick, just after the notice opens.
        over = wait_for(lambda: (lambda p: p if shows(p, hit, 110, PLAYER_Y, keyed=True) else None)(
            desk.capture(window)), 2)
        check(over is not None, "the hit picture shows where the hit was")
        over.save_png(os.path.join(output, "over.png"))
        desk.capture(notice).save_png(os.path.join(output, "notice.png"))

        score_file = os.path.join(desk.env["XDG_DATA_HOME"], "Quarvel", "Score.ini")
        saved = open(score_file).read() if os.path.exists(score_file) else ""
        check(saved.startswith("[RankScore]\nScore=") and saved.strip().split("=")[1].isdigit(),
              "Score.ini holds the best score: %r" % saved)

        desk.focus(notice)
        desk.key("space")  # pressed and released, as a player would
        check(wait_for(lambda: desk.find_window("알림", timeout=0.1) is None, 5),
              "the notice is dismissed")
        time.sleep(0.2)
        check(shows(desk.capture(window), hit, 110, PLAYER_Y, keyed=True),
              "the key that dismissed the notice did not start a game")

        desk.focus(window)
        desk.key("space")
        fresh = desk.capture(window)
        check(any(shows(fresh, s, 110, PLAYER_Y) for s in standing),
              "Space starts a new game with the player standing at 110")
        check(not black_in(fresh, 0, 150, 244, FIELD_BOTTOM, skip=player),
              "the new game's field is clear of the old drops")

        desk.key("space")
        paused = wait_for(lambda: (lambda p: p if p.at(25, 100) == BLACK else None)(
            desk.capture(window)), 3)
        check(paused is not None, "paused, the overlay blinks on")
        check(all(paused.at(x, 100) == BLACK and paused.at(x, 199) == BLACK for x in range(25, 225))
              and all(paused.at(25, y) == BLACK and paused.at(224, y) == BLACK
                      for y in range(100, 200)), "the overlay has a one-pixel border at (25, 100)")
        check(paused.at(26, 101) == WHITE and black_in(paused, 100, 130, 150, 170),
              "the overlay shows PAUSE on the window colour")
        paused.save_png(os.path.join(output, "paused.png"))

        desk.close_window(window)
        code = game.wait(10)
        check(code == 0, "closing the window ends the game with exit code 0")
        check(open(score_file).read() == saved, "closing saved nothing")
        game = None
    finally:
        if game is not None:
            game.kill()
            out, err = game.communicate()
            sys.stderr.write(err.decode(errors="replace"))
        desk.stop()


def start_scaled(quarvel, standing):
    """A desktop that asks for 1.5 device pixels a pixel and also names a Wayland display
    that the game cannot use (as a Wayland session with XWayland does)."""
    scale = 2  # 1.5 rounded: whole device pixels for each of the field's pixels
    desk = Desktop(with_sound=False, screen="1024x800x24")
    env = dict(desk.env, QT_SCALE_FACTOR="1.5", WAYLAND_DISPLAY="wayland-quarvel-none")
    game = subprocess.Popen([quarvel], env=env, cwd=desk.folder, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    try:
        window = desk.find_window("Quarvel")
        check(window is not None, "with a Wayland display named beside X, the game opens on X")
        check(desk.geometry(window) == (244 * scale, 375 * scale),
              "at a scale factor of 1.5 the window is %d x 244 x 375 device pixels (%d x %d)"
              % ((scale,) + desk.geometry(window)))
        picture = wait_for(lambda: (lambda p: p if any(
            shows(p, s, 110 * scale, PLAYER_Y * scale, scale=scale) for s in standing) else None)(
                desk.capture(window)), 5)
        check(picture is not None, "the standing player is drawn %d times its size" % scale)
        uneven = uneven_pixels(picture, 244 * scale, FIELD_BOTTOM * scale, scale)
        check(not uneven, "every field pixel is a %d x %d square (uneven at %s)"
              % (scale, scale, uneven[:5]))
        desk.close_window(window)
        out, err = game.communicate(timeout=10)
        check(game.returncode == 0 and not out and not err,
              "it closes with 0 and prints nothing, the missing Wayland plugin included: %r" % err)
        game = None
    finally:
        if game is not None:
            game.kill()
            game.communicate()
        desk.stop()


if __name__ == "__main__":
    run_checked(main)
