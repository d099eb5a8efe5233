#!/usr/bin/env python3
"""Reads the character picker's matrix from a PNG file with PIL.

Arguments: the file, a missing code (-1 none), a code whose glyph rows are
printed, and the font's glyph width and height. Prints the image size, whether
the frame of that code's cell is black, the colour inside the missing code's
cell, and the glyph rows (centred in the cell) as '#' and '.' separated by '|'.
"""
import sys

from PIL import Image


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    missing, code, gw, gh = (int(a) for a in sys.argv[2:6])
    width, height = image.size
    print("size %d %d" % (width, height))
    cw, ch = (width - 96) // 16, (height - 84) // 16

    def origin(c):
        return (cw + 4) * (c % 16) + 32, (ch + 4) * (c // 16) + 20

    x, y = origin(code)
    frame = [(x + i, y) for i in range(cw + 2)] + [(x + i, y + ch + 1) for i in range(cw + 2)]
    frame += [(x, y + j) for j in range(ch + 2)] + [(x + cw + 1, y + j) for j in range(ch + 2)]
    print("frame ok" if all(image.getpixel(p) == (0, 0, 0) for p in frame) else "frame broken")
    if missing >= 0:
        mx, my = origin(missing)
        print("missing %d %d %d" % image.getpixel((mx + 1 + cw // 2, my + 1 + ch // 2)))
    else:
        print("missing none")
    margin = (cw - gw) // 2
    rows = ""
    for r in range(gh):
        for b in range(gw):
            rows += "#" if image.getpixel((x + 1 + margin + b, y + 1 + r)) == (0, 0, 0) else "."
        rows += "|"
    print("rows " + rows)


if __name__ == "__main__":
    main()
