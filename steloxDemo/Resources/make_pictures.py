#!/usr/bin/env python3
"""Draws the demo's icon and logo (PNG, no imaging library needed).

Run from this folder: python3 make_pictures.py. The pictures are plain
shapes: a dark plate with two camera lenses side by side and a green baseline
between them; the logo adds a third, smaller lens and a row of depth bars.
"""
import struct
import zlib

PLATE = (0x27, 0x28, 0x22)
RING = (0xd8, 0xd8, 0xd0)
GLASS = (0x43, 0x8b, 0xca)
SHINE = (0xf7, 0xf7, 0xf7)
GREEN = (0xa6, 0xe2, 0x2e)
SCALE = [(0x5e, 0x3c, 0x99), (0xb2, 0xab, 0xd2), (0xf7, 0xf7, 0xf7), (0xf1, 0xa3, 0x40), (0xe6, 0x61, 0x01)]
SUPER = 4  # samples per pixel side


def png(path, width, height, pixels):
    rows = b"".join(b"\0" + bytes(c for p in pixels[y * width:(y + 1) * width] for c in p) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def render(width, height, shade):
    """shade(x, y) -> (r, g, b) or None (transparent), sampled SUPER^2 times a pixel."""
    pixels = []
    for y in range(height):
        for x in range(width):
            acc = [0, 0, 0, 0]
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = shade(x + (sx + 0.5) / SUPER, y + (sy + 0.5) / SUPER)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            pixels.append((0, 0, 0, 0) if n == 0 else
                          (acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // (SUPER * SUPER)))
    return pixels


def rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def lens(x, y, cx, cy, r):
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if d2 > r * r:
        return None
    if d2 > (0.72 * r) ** 2:
        return RING
    if (x - cx + 0.25 * r) ** 2 + (y - cy + 0.25 * r) ** 2 <= (0.16 * r) ** 2:
        return SHINE
    return GLASS


def icon(x, y):
    if not rounded(x, y, 1, 1, 63, 63, 12):
        return None
    for cx in (19, 45):
        c = lens(x, y, cx, 30, 12)
        if c:
            return c
    if 19 <= x <= 45 and 50 <= y <= 53:
        return GREEN
    return PLATE


def logo(x, y):
    if not rounded(x, y, 1, 1, 255, 95, 16):
        return None
    for cx, cy, r in ((48, 40, 24), (208, 40, 24), (128, 34, 13)):
        c = lens(x, y, cx, cy, r)
        if c:
            return c
    if 48 <= x <= 208 and 74 <= y <= 78:
        return GREEN
    for i, colour in enumerate(SCALE):
        x0 = 96 + i * 13
        if x0 <= x <= x0 + 10 and 56 - 3 * i <= y <= 66:
            return colour
    return PLATE


png("ovra_icon.png", 64, 64, render(64, 64, icon))
png("ovra_logo.png", 256, 96, render(256, 96, logo))
