"""Wine for the Windows end-to-end tests: a prepared prefix (no window-manager
integration, no sound drivers, no .NET or HTML-engine installers), copied per test,
with its own wineserver.

    python3 win32_wine.py make-prefix DIR    prepares a prefix once, for copying
"""

import os
import shutil
import subprocess
import sys


QUIET = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}

# Registry settings of the prepared prefix: windows drawn by Wine itself, unmanaged,
# so that showing and hiding them never waits for a window manager; no audio driver,
# so that the music device simply is not there.
# And Hangul from the system's Nanum font wherever the interface fonts lack it, as
# Windows links its own Korean font to them.
FONT_LINK = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink"
SETTINGS = [
    (r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N"),
    (r"HKCU\Software\Wine\X11 Driver", "Decorated", "REG_SZ", "N"),
    (r"HKCU\Software\Wine\Drivers", "Audio", "REG_SZ", ""),
] + [(FONT_LINK, face, "REG_MULTI_SZ", "NanumGothic.ttf,NanumGothic")
     for face in ("Tahoma", "Microsoft Sans Serif", "MS Sans Serif", "System")]

# Large folders that running programs only read: shared between copies as hard links.
SHARED_FOLDERS = ("system32", "syswow64", "winsxs")


def wine_env(prefix, base=None):
    env = dict(os.environ if base is None else base)
    env.update(QUIET, WINEPREFIX=prefix)
    # The prefix's user folders stay inside it, away from the real home's folders.
    env["HOME"] = os.path.join(prefix, "home")
    os.makedirs(env["HOME"], exist_ok=True)
    return env


def make_prefix(prefix):
    # A first boot of a fresh prefix now and then fails to load Wine's own system
    # DLLs (status 53) and works when tried again: so one more try, saying so.
    for attempt in (1, 2):
        shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix)
        env = wine_env(prefix)
        env.pop("DISPLAY", None)
        boot = subprocess.run(["wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, errors="replace")
        if boot.returncode == 0:
            break
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        print("wineboot --init ended with status %d:\n%s" % (boot.returncode, boot.stderr[-2000:]),
              file=sys.stderr)
        if attempt == 2:
            raise subprocess.CalledProcessError(boot.returncode, boot.args)
    run = lambda *args: subprocess.run(list(args), env=env, check=True,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for key, name, kind, value in SETTINGS:
        run("wine", "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")
    run("wineserver", "--wait")


def set_dpi(prefix, dpi):
    """The system's scale, as the display settings set it: 96 is 100 %."""
    env = wine_env(prefix)
    env.pop("DISPLAY", None)
    subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "--wait"], env=env, check=True)


def start_server(env):
    """A persistent wineserver with Wine's own processes started, holding no one's output."""
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    subprocess.run(["wine", "wineboot"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def copy_prefix(prepared, prefix):
    """A copy of `prepared` that a test may change freely."""
    def copy(source, target):
        parts = os.path.relpath(source, prepared).split(os.sep)
        if len(parts) > 3 and parts[:2] == ["drive_c", "windows"] and parts[2] in SHARED_FOLDERS:
            os.link(source, target)
        else:
            shutil.copy2(source, target)
    shutil.copytree(prepared, prefix, symlinks=True, copy_function=copy)


def is_prefix(folder):
    return folder is not None and os.path.isfile(os.path.join(folder, "system.reg"))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "make-prefix":
        sys.exit(__doc__)
    make_prefix(sys.argv[2])
