#!/usr/bin/env python3
"""Draws the editor's own pictures with nothing but the standard library:
  app/resources/Symbol.png   the element marker texture (white shape, alpha)
  app/resources/kestrix.png  the application icon (256 x 256)
Shapes are sampled 4 x 4 per pixel for smooth edges.
"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "app", "resources")
SS = 4


def write_png(path, size, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * size * 4:(y + 1) * size * 4]) for y in range(size))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(size, shade):
    """shade(x, y) -> (r, g, b, a) in 0..1 for a point in 0..1 coordinates, or None."""
    px = [0] * (size * size * 4)
    for y in range(size):
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    c = shade((x + (sx + 0.5) / SS) / size, (y + (sy + 0.5) / SS) / size)
                    if c:
                        r, g, b, a = c
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
            n = SS * SS
            a = acc[3] / n
            i = (y * size + x) * 4
            if a > 0:
                px[i:i + 4] = [round(acc[0] / acc[3] * 255), round(acc[1] / acc[3] * 255),
                               round(acc[2] / acc[3] * 255), round(a * 255)]
    return px


def symbol(x, y):
    # A ring with a centre dot: reads as a marker in black and in red, and
    # leaves the mesh visible through its middle.
    d = math.hypot(x - 0.5, y - 0.5)
    if 0.30 <= d <= 0.46 or d <= 0.10:
        return (1.0, 1.0, 1.0, 1.0)
    return None


def ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def icon(x, y):
    # A trainer seen from above, nose up, on a round sky-blue badge.
    if ellipse(x, y, 0.5, 0.20, 0.055, 0.09) or (0.445 <= x <= 0.555 and 0.2 <= y <= 0.55) or \
            ellipse(x, y, 0.5, 0.62, 0.04, 0.22):
        return (0.96, 0.96, 0.94, 1.0)
    if 0.08 <= x <= 0.92 and 0.30 <= y <= 0.43 and abs(x - 0.5) <= 0.42 - (y - 0.30) * 0.3:
        return (0.97, 0.76, 0.10, 1.0)
    if 0.30 <= x <= 0.70 and 0.76 <= y <= 0.84:
        return (0.82, 0.16, 0.12, 1.0)
    if 0.36 <= x <= 0.64 and 0.075 <= y <= 0.095:
        return (0.2, 0.2, 0.2, 1.0)
    if math.hypot(x - 0.5, y - 0.5) <= 0.49:
        return (0.36, 0.58, 0.82, 1.0)
    return None


def main():
    os.makedirs(RES, exist_ok=True)
    write_png(os.path.join(RES, "Symbol.png"), 64, render(64, symbol))
    write_png(os.path.join(RES, "kestrix.png"), 256, render(256, icon))


if __name__ == "__main__":
    main()
