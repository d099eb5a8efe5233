#!/usr/bin/env python3
"""Reads pixels of a PNG with PIL.

Usage: probe_png.py <png> <x,y;x,y;...>
Prints "r g b" for each point, in order.
"""
import sys

from PIL import Image

image = Image.open(sys.argv[1]).convert("RGB")
for point in sys.argv[2].split(";"):
    x, y = (int(v) for v in point.split(","))
    print("%d %d %d" % image.getpixel((x, y)))
