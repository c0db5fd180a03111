#!/usr/bin/env python3
"""Started without any graphical display, the game says so in one line and exits 1.

usage: no_display_e2e.py QUARVEL"""

import os
import subprocess
import sys

env = {k: v for k, v in os.environ.items()
       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
result = subprocess.run([sys.argv[1]], env=env, capture_output=True, text=True, timeout=30)
lines = result.stderr.splitlines()
failures = []
if result.returncode != 1:
    failures.append("exit code %d, expected 1" % result.returncode)
if len(lines) != 1 or "graphical display" not in lines[0]:
    failures.append("expected one line about the graphical display, got %r" % result.stderr)
if result.stdout:
    failures.append("printed to standard output: %r" % result.stdout)
for failure in failures:
    print("not ok -", failure)
print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
