#!/usr/bin/env python3
"""Started where no display can be reached, the game says so in one line on standard
error and exits 1, for every way of naming a display that is not there.

usage: no_display_e2e.py QUARVEL"""

import glob
import os
import socket
import subprocess
import sys
import tempfile

runtime = tempfile.mkdtemp(prefix="quarvel-nodisplay-")
os.chmod(runtime, 0o700)
# A Unix socket file that nothing listens on: a compositor that has gone away.
dead_socket = os.path.join(runtime, "wayland-dead")
subprocess.run([sys.executable, "-c",
                "import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])",
                dead_socket], check=True)

# A socket that accepts connections but never speaks: the toolkit gets past the display
# check and must then fail on its own, without its Wayland plugin.
listening = socket.socket(socket.AF_UNIX)
listening.bind(os.path.join(runtime, "wayland-mute"))
listening.listen(8)
wayland_plugin = glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland*.so")

CASES = [
    ("no display at all", {}, []),
    ("DISPLAY names a display nobody serves", {"DISPLAY": ":9999"}, []),
    ("DISPLAY names a host that does not exist", {"DISPLAY": "nosuchhost.invalid:0"}, []),
    ("DISPLAY is not a display name", {"DISPLAY": "garbage"}, []),
    ("only WAYLAND_DISPLAY, no such socket", {"WAYLAND_DISPLAY": "wayland-77"}, []),
    ("only WAYLAND_DISPLAY, a socket nobody listens on", {"WAYLAND_DISPLAY": "wayland-dead"}, []),
    ("only a Wayland session type", {"XDG_SESSION_TYPE": "wayland"}, []),
    ("QT_QPA_PLATFORM names a missing platform", {"QT_QPA_PLATFORM": "nosuch"}, []),
    ("QT_QPA_PLATFORM=wayland without its plugin",
     {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-dead"}, []),
    ("QT_QPA_PLATFORM=xcb without DISPLAY", {"QT_QPA_PLATFORM": "xcb"}, []),
    ("-platform names a missing platform", {}, ["-platform", "nosuch"]),
    ("QT_QPA_PLATFORM names a list of missing platforms", {"QT_QPA_PLATFORM": "nosuch;other"}, []),
    ("-display names a display nobody serves", {}, ["-display", ":9998"]),
]

if not wayland_plugin:
    CASES.append(("a Wayland display listens, but the toolkit has no Wayland plugin",
                  {"WAYLAND_DISPLAY": "wayland-mute"}, []))
else:
    print("note - a Qt Wayland plugin is installed: the case of its absence is left out")

passed, failed = 0, 0
for name, extra, args in CASES:
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                        "XDG_SESSION_TYPE")}
    env["XDG_RUNTIME_DIR"] = runtime
    env.update(extra)
    result = subprocess.run([sys.argv[1]] + args, env=env, capture_output=True, text=True,
                            timeout=30)
    lines = result.stderr.splitlines()
    problems = []
    if result.returncode != 1:
        problems.append("exit code %d, expected 1" % result.returncode)
    if len(lines) != 1 or not lines[0].startswith("quarvel: needs a graphical display"):
        problems.append("expected one line about the graphical display, got %r" % result.stderr)
    if result.stdout:
        problems.append("printed to standard output: %r" % result.stdout)
    if problems:
        failed += 1
        print("not ok - %s: %s" % (name, "; ".join(problems)))
    else:
        passed += 1
        print("ok - %s: %s" % (name, lines[0]))

listening.close()
subprocess.run(["rm", "-rf", runtime])
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
