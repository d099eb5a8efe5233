"""Checks a grabbed picture of the 8-bit colour table with PIL.

Arguments: the PNG file and the selected index. Every one of the 256 cells must
hold its BBGGGRRR colour, with blue levels as quadrants, red across and green
down; the selected cell alone has a one-pixel outline, black on light colours.
Prints "ok" or the first difference.
"""
import sys
from PIL import Image


def rgb(i):
    return ((i & 7) * 255 // 7, ((i >> 3) & 7) * 255 // 7, ((i >> 6) & 3) * 255 // 3)


def main():
    img = Image.open(sys.argv[1]).convert("RGB")
    sel = int(sys.argv[2])
    if img.size[0] < 256 or img.size[1] < 256:
        print("size", img.size)
        return 1
    for i in range(256):
        r, g, b = i & 7, (i >> 3) & 7, i >> 6
        x0, y0 = (r + 8 * (b % 2)) * 16, (g + 8 * (b // 2)) * 16
        want = rgb(i)
        if img.getpixel((x0 + 8, y0 + 8)) != want:
            print("cell", i, img.getpixel((x0 + 8, y0 + 8)), want)
            return 1
        c = rgb(i)
        ink = (0, 0, 0) if 2 * c[0] + 2 * c[1] + c[2] >= 500 else (255, 255, 255)
        edge = [img.getpixel((x0 + k, y0)) for k in range(16)] + [img.getpixel((x0, y0 + k)) for k in range(16)]
        edge += [img.getpixel((x0 + 15, y0 + k)) for k in range(16)] + [img.getpixel((x0 + k, y0 + 15)) for k in range(16)]
        if i == sel:
            if any(p != ink for p in edge):
                print("outline", i)
                return 1
        elif any(p != want for p in edge):
            print("edge", i)
            return 1
    print("ok")
    return 0


sys.exit(main())
