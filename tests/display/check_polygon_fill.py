#!/usr/bin/env python3
"""Checks a filled polygon drawn by the display engine against PIL.

Usage: check_polygon_fill.py <png> <x,y;x,y;...>
The PNG is the frame buffer with the polygon filled in pure red on black.
PIL's ImageDraw.polygon fills the same corners; the drawn shape must cover PIL's
shape shrunk by one pixel and stay inside PIL's shape grown by one pixel.
Prints "ok <filled pixels>" or "missing N" / "extra N" with the first offenders.
"""
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter


def main():
    drawn = Image.open(sys.argv[1]).convert("RGB")
    corners = [tuple(int(v) for v in c.split(",")) for c in sys.argv[2].split(";")]
    ours = Image.new("L", drawn.size, 0)
    ours.putdata([255 if r > 128 and g < 64 and b < 64 else 0 for (r, g, b) in drawn.getdata()])
    pil = Image.new("L", drawn.size, 0)
    ImageDraw.Draw(pil).polygon(corners, fill=255)
    shrunk = pil.filter(ImageFilter.MinFilter(3))
    grown = pil.filter(ImageFilter.MaxFilter(3))
    width = drawn.size[0]
    missing = [i for i, (s, o) in enumerate(zip(shrunk.getdata(), ours.getdata())) if s and not o]
    extra = [i for i, (g, o) in enumerate(zip(grown.getdata(), ours.getdata())) if o and not g]
    if missing:
        print("missing %d first %s" % (len(missing), [(i % width, i // width) for i in missing[:5]]))
    if extra:
        print("extra %d first %s" % (len(extra), [(i % width, i // width) for i in extra[:5]]))
    if not missing and not extra:
        print("ok %d" % sum(1 for o in ours.getdata() if o))


if __name__ == "__main__":
    main()
