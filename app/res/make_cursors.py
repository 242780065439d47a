#!/usr/bin/env python3
"""Draws the painting program's monochrome cursors (32 x 32 .cur files).

Each cursor is a white shape with a black outline plus a few black strokes, drawn
from simple geometry so that the files can be made again: python3 make_cursors.py
"""
import math
import struct

N = 32


def blank():
    return [[None] * N for _ in range(N)]


def fill(img, pred, colour="w"):
    for y in range(N):
        for x in range(N):
            if pred(x + 0.5, y + 0.5):
                img[y][x] = colour


def outline(img):
    """Black around every white pixel that touches transparency."""
    out = [row[:] for row in img]
    for y in range(N):
        for x in range(N):
            if img[y][x] is not None:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                u, v = x + dx, y + dy
                if 0 <= u < N and 0 <= v < N and img[v][u] == "w":
                    out[y][x] = "b"
    return out


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def line(img, ax, ay, bx, by, w, colour="b"):
    fill(img, lambda x, y: seg_dist(x, y, ax, ay, bx, by) <= w / 2, colour)


def magnifier(sign):
    img = blank()
    fill(img, lambda x, y: math.hypot(x - 11, y - 11) <= 8.5)
    line(img, 17, 17, 27, 27, 5, "w")
    img = outline(img)
    fill(img, lambda x, y: 7.5 <= math.hypot(x - 11, y - 11) <= 8.5, "b")
    line(img, 18, 18, 27, 27, 3, "b")
    line(img, 7, 11, 15, 11, 1.6)
    if sign == "+":
        line(img, 11, 7, 11, 15, 1.6)
    return img, (11, 11)


def spoit():
    img = blank()
    line(img, 2, 29, 19, 12, 4, "w")
    fill(img, lambda x, y: math.hypot(x - 23, y - 8) <= 5.5)
    img = outline(img)
    line(img, 17, 10, 21, 14, 2)
    return img, (1, 30)


def point2():
    img = blank()
    for a, b, c, d in ((15.5, 4, 15.5, 12), (15.5, 19, 15.5, 27), (4, 15.5, 12, 15.5),
                       (19, 15.5, 27, 15.5)):
        line(img, a, b, c, d, 3, "w")
    img = outline(img)
    line(img, 15.5, 5, 15.5, 12, 1)
    line(img, 15.5, 19, 15.5, 26, 1)
    line(img, 5, 15.5, 12, 15.5, 1)
    line(img, 19, 15.5, 26, 15.5, 1)
    img[15][15] = "b"
    return img, (15, 15)


def dust():
    img = blank()
    # A tilted eraser block.
    cx, cy, a = 14, 16, math.radians(-40)

    def inside(x, y):
        u = (x - cx) * math.cos(a) + (y - cy) * math.sin(a)
        v = -(x - cx) * math.sin(a) + (y - cy) * math.cos(a)
        return abs(u) <= 12 and abs(v) <= 5

    fill(img, inside)
    img = outline(img)

    def band(x, y):
        u = (x - cx) * math.cos(a) + (y - cy) * math.sin(a)
        v = -(x - cx) * math.sin(a) + (y - cy) * math.cos(a)
        return -12 <= u <= -4 and abs(v) <= 5

    fill(img, band, "b")
    return img, (3, 27)


def filling():
    img = blank()
    # A tilted bucket with paint running from its lip.
    fill(img, lambda x, y: 12 <= x <= 26 and 8 <= y <= 22 and (x - 12) + (22 - y) >= 2)
    line(img, 11, 9, 4, 20, 3, "w")
    img = outline(img)
    line(img, 12, 8, 26, 8, 1)
    line(img, 4, 21, 4, 28, 2)
    return img, (4, 29)


def cutter():
    img = blank()
    # A knife: the blade from the tip to the handle, the handle darker.
    fill(img, lambda x, y: seg_dist(x, y, 3, 28, 18, 13) <= 2.5 + 0.1 * (x - 3))
    line(img, 18, 13, 28, 3, 5, "w")
    img = outline(img)
    line(img, 19, 12, 27, 4, 3)
    return img, (3, 30)


def write_cur(path, img, hotspot):
    xor_rows, and_rows = [], []
    for y in reversed(range(N)):  # bottom-up
        xr = ar = 0
        for x in range(N):
            bit = 1 << (31 - x)
            p = img[y][x]
            if p is None:
                ar |= bit
            elif p == "w":
                xr |= bit
        xor_rows.append(struct.pack(">I", xr))
        and_rows.append(struct.pack(">I", ar))
    header = struct.pack("<IiiHHIIiiII", 40, N, 2 * N, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    entry = struct.pack("<BBBBHHII", N, N, 0, 0, hotspot[0], hotspot[1], len(image), 22)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 2, 1) + entry + image)


if __name__ == "__main__":
    for name, (img, hot) in {
        "plus": magnifier("+"),
        "minus": magnifier("-"),
        "spoit": spoit(),
        "point2": point2(),
        "dust": dust(),
        "filling": filling(),
        "cutter": cutter(),
    }.items():
        write_cur(name + ".cur", img, hot)
