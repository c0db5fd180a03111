#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix puts the game, its tune, a valid desktop
entry, hicolor icons and a valid AppStream metainfo file in their places.

usage: install_e2e.py BUILD_DIR"""

import os
import struct
import subprocess
import sys
import tempfile

build = sys.argv[1]
prefix = tempfile.mkdtemp(prefix="quarvel-install-")
subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
               stdout=subprocess.DEVNULL)
share = os.path.join(prefix, "share")
checks = []


def check(condition, what):
    checks.append((bool(condition), what))
    print("ok -" if condition else "not ok -", what)


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    return struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None


binary = os.path.join(prefix, "bin", "quarvel")
check(os.access(binary, os.X_OK), "bin/quarvel is installed")
with open(os.path.join(share, "quarvel", "BGM.mid"), "rb") as tune:
    check(tune.read(4) == b"MThd", "share/quarvel/BGM.mid is the tune")
desktop = os.path.join(share, "applications", "org.quarvel.Quarvel.desktop")
check(subprocess.run(["desktop-file-validate", desktop]).returncode == 0,
      "the desktop entry validates")
with open(desktop) as entry:
    text = entry.read()
check("Categories=Game;ArcadeGame;" in text and "Exec=quarvel" in text,
      "the desktop entry starts quarvel under Game;ArcadeGame;")
for size in (48, 128):
    icon = os.path.join(share, "icons", "hicolor", "%dx%d" % (size, size), "apps",
                        "org.quarvel.Quarvel.png")
    check(os.path.exists(icon) and png_size(icon) == (size, size),
          "a %dx%d icon in the hicolor theme" % (size, size))
metainfo = os.path.join(share, "metainfo", "org.quarvel.Quarvel.metainfo.xml")
check(subprocess.run(["appstreamcli", "validate", "--no-net", metainfo]).returncode == 0,
      "the AppStream metainfo validates")

subprocess.run(["rm", "-rf", prefix])
failed = sum(1 for ok, _ in checks if not ok)
print("%d passed, %d failed" % (len(checks) - failed, failed))
sys.exit(1 if failed else 0)
