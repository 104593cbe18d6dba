#!/usr/bin/env python3
"""Draws the Windows program's icon (tessaron.ico, 16, 24, 32, 48 and 256 pixels) after
packaging/tessaron.svg: a chip with its pins on a dark rounded square, an arrow into it.
Usage: packaging/windows/make-icon.py [OUT.ico]   (default: tessaron.ico beside this script)
Nothing but the standard library: each pixel is the mean of 8 x 8 samples of the shapes (4 x 4 in
the 256-pixel image, whose pixels are small beside the shapes' edges)."""

import math
import os
import struct
import sys
import zlib

BACKGROUND = (0x1F, 0x3B, 0x57)
CHIP = (0x2F, 0x6D, 0x9A)
LIGHT = (0xCF, 0xE3, 0xF2)
WHITE = (0xFF, 0xFF, 0xFF)
SIZES = (16, 24, 32, 48, 256)

PINS = [((x, 20), (x, 34)) for x in (46, 64, 82)] + [((x, 94), (x, 108)) for x in (46, 64, 82)] + \
       [((20, y), (34, y)) for y in (46, 64, 82)] + [((94, y), (108, y)) for y in (46, 64, 82)]
ARROW = [((64, 46), (64, 76)), ((52, 66), (64, 78)), ((64, 78), (76, 66))]


def in_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def near_segment(x, y, segment, half_width):
    (x1, y1), (x2, y2) = segment
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)) <= half_width


def colour_at(x, y):
    """The shapes painted in order at a point of the 128-unit drawing; None where nothing is."""
    colour = None
    if in_rounded(x, y, 8, 8, 120, 120, 18):
        colour = BACKGROUND
    if any(near_segment(x, y, pin, 2.5) for pin in PINS):
        colour = LIGHT
    if in_rounded(x, y, 32, 32, 96, 96, 8):
        colour = LIGHT
    if in_rounded(x, y, 36, 36, 92, 92, 4):
        colour = CHIP
    if any(near_segment(x, y, part, 3.5) for part in ARROW):
        colour = WHITE
    return colour


def render(size):
    """Rows of (r, g, b, a), top row first."""
    samples = 8 if size <= 48 else 4
    rows = []
    scale = 128.0 / size
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale, (py + (sy + 0.5) / samples) * scale)
                    if c is not None:
                        r, g, b, covered = r + c[0], g + c[1], b + c[2], covered + 1
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((r // covered, g // covered, b // covered, 255 * covered // (samples * samples)))
        rows.append(row)
    return rows


def bitmap_entry(rows):
    """A 32-bit bitmap as an icon stores it: the header with twice the height, the colours bottom
    up in BGRA, then the AND mask (all 0: the alpha channel decides)."""
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def png_entry(rows):
    """The 256-pixel image as PNG, as icons of that size are stored."""
    size = len(rows)
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'tessaron.ico')
    images = [png_entry(render(s)) if s >= 256 else bitmap_entry(render(s)) for s in SIZES]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(out, 'wb') as f:
        f.write(directory + b''.join(images))
    print(out)


if __name__ == '__main__':
    main()
