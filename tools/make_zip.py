#!/usr/bin/env python3
"""Writes a zip whose bytes depend on its files' content alone: entries in the order
given, each dated SOURCE_DATE_EPOCH (in UTC) and with mode 0644, or 0755 for a
program, and no extra fields.

usage: make_zip.py OUTPUT.zip EPOCH FILE[=NAME] ..."""

import os
import sys
import time
import zipfile


def main():
    output, epoch, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    # The zip format's dates start in 1980.
    date = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(output + ".new", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for file in files:
            path, _, name = file.partition("=")
            name = name or os.path.basename(path)
            entry = zipfile.ZipInfo(name, date)
            entry.create_system = 3  # Unix, so that the modes below are read
            entry.external_attr = (0o100755 if name.endswith(".exe") else 0o100644) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as data:
                archive.writestr(entry, data.read(), compresslevel=9)
    os.replace(output + ".new", output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
