#!/usr/bin/env python3
"""Compares each page's own picture with its cell in a grabbed overview (PIL).

Arguments: the overview PNG, then one "<page PNG>:<left>:<top>" per page; the
page's picture must appear at (left + 1, top + 1) of the overview, pixel for
pixel, inside a blue background. Prints "size <w> <h>", then per page
"page <file> same" or "page <file> differs <count>", then "blue <corner>".
"""
import sys

from PIL import Image


def main():
    overview = Image.open(sys.argv[1]).convert("RGB")
    print("size %d %d" % overview.size)
    for arg in sys.argv[2:]:
        path, left, top = arg.rsplit(":", 2)
        page = Image.open(path).convert("RGB")
        left, top = int(left) + 1, int(top) + 1
        w, h = page.size
        cell = overview.crop((left, top, left + w, top + h))
        a, b = list(page.getdata()), list(cell.getdata())
        diff = sum(1 for x, y in zip(a, b) if x != y) + abs(len(a) - len(b))
        name = path.rsplit("/", 1)[-1]
        print("page %s same" % name if diff == 0 else "page %s differs %d" % (name, diff))
    print("blue %d %d %d" % overview.getpixel((0, 0)))


if __name__ == "__main__":
    main()
