#!/usr/bin/env python3
"""Independent reference values for the polygon tools' tests.

Usage: reference_geometry.py distance|circle
distance: "x2 y2 x1 y1 px py t distance" for boundary and random segments.
circle:   "x y" of the 36 corners of the circle preset, computed in single
          precision (every operation rounded to float32 with struct).
"""
import math
import random
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def distance(x2, y2, x1, y1, px, py):
    dx, dy = x2 - x1, y2 - y1
    length2 = dx * dx + dy * dy
    t = -1.0 if length2 == 0 else ((px - x1) * dx + (py - y1) * dy) / length2
    if t < 0:
        nx, ny = x1, y1
    elif t > 1:
        nx, ny = x2, y2
    else:
        nx, ny = x1 + t * dx, y1 + t * dy
    return t, math.hypot(px - nx, py - ny)


def distances():
    cases = [(10, 0, 0, 0, 5, 5), (10, 0, 0, 0, -3, 4), (1, 1, 1, 1, 4, 5),
             (0, 10, 0, 0, 3, 12), (-7, -7, 7, 7, 0, 0), (100, 50, -20, 80, 300, -40)]
    rnd = random.Random(2130)
    for _ in range(300):
        cases.append(tuple(rnd.randint(-500, 500) for _ in range(6)))
    for c in cases:
        t, d = distance(*c)
        print("%d %d %d %d %d %d %.9g %.9g" % (c + (t, d)))


def circle():
    two_pi = f32(2 * math.pi)
    for i in range(36):
        a = f32(f32(i * two_pi) / 36.0)
        s, c = f32(math.sin(a)), f32(math.cos(a))
        x = int(f32(f32(s * 45.0) + 50.0))
        y = int(f32(50.0 - f32(c * 45.0)))
        print("%d %d" % (x, y))


if __name__ == "__main__":
    {"distance": distances, "circle": circle}[sys.argv[1]]()
