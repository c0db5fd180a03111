#!/usr/bin/env python3
"""Makes one of the page's icons from a sprite: the picture scaled up by a whole number,
so every pixel stays a crisp square, centred on a transparent square. A maskable icon
fills the square with the sprite's background colour and keeps the picture inside the
middle circle, 80 % of the size across, that every mask shape leaves whole.

usage: make_web_icon.py SPRITE.bmp SIZE OUTPUT.png [--maskable]"""

import argparse
import math
import struct
import sys
import zlib


def read_bmp(path):
    """An uncompressed 4- or 8-bit BMP as rows of (r, g, b) tuples, top row first."""
    with open(path, "rb") as bmp:
        data = bmp.read()
    if data[:2] != b"BM" or len(data) < 54:
        raise ValueError("not a BMP")
    offset, header = struct.unpack("<II", data[10:18])
    width, height, _, bits, compression = struct.unpack("<iiHHI", data[18:34])
    if bits not in (4, 8) or compression != 0 or width <= 0 or height == 0:
        raise ValueError("not an uncompressed 4- or 8-bit BMP")
    palette_at = 14 + header
    palette = [(data[i + 2], data[i + 1], data[i])
               for i in range(palette_at, offset - 3, 4)]
    row_bytes = (width * bits + 31) // 32 * 4
    rows = []
    for stored in range(abs(height)):
        line = data[offset + stored * row_bytes:offset + (stored + 1) * row_bytes]
        if bits == 4:
            indices = [(line[x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(width)]
        else:
            indices = list(line[:width])
        rows.append([palette[i] for i in indices])
    return rows[::-1] if height > 0 else rows


def icon_pixels(sprite, size, maskable):
    """The icon as rows of (r, g, b, a)."""
    width, height = len(sprite[0]), len(sprite)
    if maskable:
        scale = int(0.8 * size / math.hypot(width, height))
        background = sprite[0][0] + (255,)
    else:
        scale = min(size // width, size // height)
        background = (0, 0, 0, 0)
    scale = max(1, scale)
    left, top = (size - width * scale) // 2, (size - height * scale) // 2
    rows = [[background] * size for _ in range(size)]
    for y in range(max(0, top), min(size, top + height * scale)):
        for x in range(max(0, left), min(size, left + width * scale)):
            rows[y][x] = sprite[(y - top) // scale][(x - left) // scale] + (255,)
    return rows


def write_png(path, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n")
        png.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        png.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        png.write(chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sprite")
    parser.add_argument("size", type=int)
    parser.add_argument("output")
    parser.add_argument("--maskable", action="store_true")
    args = parser.parse_args()
    try:
        sprite = read_bmp(args.sprite)
    except (OSError, ValueError, IndexError, struct.error) as error:
        print("make_web_icon: cannot read %s: %s" % (args.sprite, error), file=sys.stderr)
        return 1
    if args.size <= 0:
        print("make_web_icon: bad size %d" % args.size, file=sys.stderr)
        return 1
    try:
        write_png(args.output, icon_pixels(sprite, args.size, args.maskable))
    except OSError as error:
        print("make_web_icon: cannot write %s: %s" % (args.output, error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
