#!/usr/bin/env python3
"""Started where no display can be reached, the game says so in one line on standard
error, with the reason, and exits 1, for every way of naming a display that is not
there.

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

# A socket that accepts connections but never speaks: a Wayland display is there, and
# the toolkit, without its Wayland plugin, must fail on X.
listening = socket.socket(socket.AF_UNIX)
listening.bind(os.path.join(runtime, "wayland-mute"))
listening.listen(8)
wayland_plugin = glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland*.so")

NO_X = "no X display is named"
NO_WAYLAND = 'Qt\'s "wayland" platform plugin is not installed'
# The case, the environment it adds, the arguments, and what its line must say.
CASES = [
    ("no display at all", {}, [], [NO_X]),
    ("DISPLAY names a display nobody serves", {"DISPLAY": ":9999"}, [],
     ['cannot connect to the X display ":9999"']),
    ("DISPLAY names a host that does not exist", {"DISPLAY": "nosuchhost.invalid:0"}, [],
     ['cannot connect to the X display "nosuchhost.invalid:0"']),
    ("DISPLAY is not a display name", {"DISPLAY": "garbage"}, [],
     ['cannot connect to the X display "garbage"']),
    ("only WAYLAND_DISPLAY, no such socket", {"WAYLAND_DISPLAY": "wayland-77"}, [], [NO_X]),
    ("only WAYLAND_DISPLAY, a socket nobody listens on", {"WAYLAND_DISPLAY": "wayland-dead"}, [],
     [NO_X]),
    ("only a Wayland session type", {"XDG_SESSION_TYPE": "wayland"}, [], [NO_X]),
    ("QT_QPA_PLATFORM names a missing platform", {"QT_QPA_PLATFORM": "nosuch"}, [],
     ['Qt\'s "nosuch" platform plugin is not installed']),
    ("QT_QPA_PLATFORM=xcb without DISPLAY", {"QT_QPA_PLATFORM": "xcb"}, [], [NO_X]),
    ("-platform names a missing platform", {}, ["-platform", "nosuch"],
     ['Qt\'s "nosuch" platform plugin is not installed']),
    ("QT_QPA_PLATFORM names a list of missing platforms", {"QT_QPA_PLATFORM": "nosuch;other"}, [],
     ['Qt\'s "nosuch" platform plugin is not installed, and Qt\'s "other" platform plugin is not installed']),
    ("-display names a display nobody serves", {}, ["-display", ":9998"],
     ['cannot connect to the X display ":9998"']),
]

if not wayland_plugin:
    CASES += [("QT_QPA_PLATFORM=wayland without its plugin",
               {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-dead"}, [], [NO_WAYLAND]),
              ("a Wayland display listens, but the toolkit has no Wayland plugin",
               {"WAYLAND_DISPLAY": "wayland-mute"}, [], [NO_WAYLAND, NO_X])]
else:
    print("note - a Qt Wayland plugin is installed: the cases of its absence are left out")

passed, failed = 0, 0
for name, extra, args, reasons in CASES:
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
    if len(lines) != 1 or not lines[0].startswith("quarvel: needs a graphical display; "):
        problems.append("expected one line about the graphical display, got %r" % result.stderr)
    else:
        problems += ["the line does not say %r" % reason for reason in reasons
                     if reason not in lines[0]]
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
