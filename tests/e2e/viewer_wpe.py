#!/usr/bin/env python3
"""Writes the event files the viewer's end-to-end scripts play, from known records.

    viewer_wpe.py picture OUT            64 x 48, red, with a blue 32 x 24 rectangle at (16, 12)
    viewer_wpe.py plain OUT W H R G B    W x H filled with one colour
    viewer_wpe.py rects OUT W H N        W x H with N small filled rectangles (N + 3 steps)
    viewer_wpe.py strokes OUT W H S P    S pen strokes of P further points each, WIDTH 16
    viewer_wpe.py refused OUT            starts with evPaperColor: the validator refuses it
    viewer_wpe.py unsized OUT            starts with evNewPaperAlt: valid, but sizes no paper

Prints the number of playback steps (one per record, one per further stroke point).
"""
import struct
import sys

EV_NEW_PAPER = 0x0200
EV_PAPER_COLOR = 0x0201
EV_NEW_PAPER_ALT = 0x0208
EV_FILL_LAYER = 0x0125
EV_FILL_RECT = 0x0128
EV_END = 0xFFFF


def rec(code, fmt="", *values):
    return struct.pack("<H", code) + struct.pack("<" + fmt, *values)


def new_paper(w, h):
    return rec(EV_NEW_PAPER, "HH", w, h)


def fill_layer(r, g, b):
    return rec(EV_FILL_LAYER, "BBBB", 0, r, g, b)


def fill_rect(x, y, w, h, r, g, b):
    return rec(EV_FILL_RECT, "BhhhhBBB", 0, x, y, w, h, r, g, b)


def brush_block(r, g, b, width):
    # layer, colour, flags (ifSIZE), MIN, WIDTH, GAMMA, EFFECT, ENV, SPEED, each x 256
    return struct.pack("<BBBBBHHHHHH", 0, r, g, b, 1, 20 * 256, width * 256, 256, 0, 0, 0)


def stroke(points, r, g, b, width):
    (x0, y0, p0), rest = points[0], points[1:]
    out = struct.pack("<H", 0) + brush_block(r, g, b, width)
    out += struct.pack("<hhhH", x0, y0, p0, len(rest))
    for x, y, p in rest:
        out += struct.pack("<hhh", x, y, p)
    return out


def main(argv):
    kind, out = argv[1], argv[2]
    args = [int(a) for a in argv[3:]]
    steps = 0
    if kind == "picture":
        data = new_paper(64, 48) + fill_layer(255, 0, 0) + fill_rect(16, 12, 32, 24, 0, 0, 255)
        steps = 4
    elif kind == "plain":
        w, h, r, g, b = args
        data = new_paper(w, h) + fill_layer(r, g, b)
        steps = 3
    elif kind == "rects":
        w, h, n = args
        data = new_paper(w, h) + fill_layer(255, 255, 255)
        for i in range(n):
            data += fill_rect((i * 7) % (w - 4), (i * 3) % (h - 4), 4, 4, i % 256, 80, 160)
        steps = n + 3
    elif kind == "strokes":
        w, h, s, p = args
        data = new_paper(w, h)
        steps = 1
        for k in range(s):
            pts = []
            for i in range(p + 1):
                x = 20 + (i * 3 + k * 11) % (w - 40)
                y = 20 + (k * 37 + (i * 5) // 7) % (h - 40)
                pts.append((x, y, 512 + (i * 13) % 512))
            data += stroke(pts, (k * 40) % 256, 60, 200 - (k * 20) % 200, 16)
            steps += p + 1
        steps += 1
    elif kind == "refused":
        data = rec(EV_PAPER_COLOR, "BBB", 1, 2, 3) + new_paper(64, 48)
        steps = 0
    elif kind == "unsized":
        data = rec(EV_NEW_PAPER_ALT, "HH", 64, 48) + fill_layer(255, 0, 0)
        steps = 0
    else:
        sys.exit(__doc__)
    data += rec(EV_END)
    with open(out, "wb") as f:
        f.write(data)
    print(steps)


if __name__ == "__main__":
    main(sys.argv)
