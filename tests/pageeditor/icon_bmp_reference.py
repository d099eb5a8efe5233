#!/usr/bin/env python3
"""Reference for the icon conversions, independent of the tool: writes BMP
files with PIL (1, 8 and 24 bits) and netpbm's ppmtobmp (4 bits), and computes
icon bytes from PIL's reading of a BMP by the icon palettes.

  make DIR          writes the files, prints "<file> <type> <hex bytes>"
  icon BMP TYPE     prints the icon bytes of a BMP for an icon type
  read BMP          prints "<w> <h>" and one line of RRGGBB pixels per row
"""
import os
import subprocess
import sys

from PIL import Image

PAL8 = [(0, 0, 0), (0, 0, 255), (0, 255, 0), (0, 255, 255),
        (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]
PAL256 = [((i & 7) * 255 // 7, ((i >> 3) & 7) * 255 // 7, ((i >> 6) & 3) * 255 // 3) for i in range(256)]


def nearest(pal, c):
    best, dist = 0, 765
    for i, p in enumerate(pal):
        d = abs(c[0] - p[0]) + abs(c[1] - p[1]) + abs(c[2] - p[2])
        if d < dist:
            best, dist = i, d
    return best


def icon_bytes(path, itype):
    im = Image.open(path).convert("RGB")
    w, h = im.size
    px = im.load()
    out = bytearray()
    for y in range(h):
        if itype == 0:
            for i in range((w + 7) // 8):
                b = 0
                for bit in range(8):
                    x = i * 8 + bit
                    if x < w and all(v < 127 for v in px[x, y]):
                        b |= 0x80 >> bit
                out.append(b)
        elif itype == 1:
            for i in range((w + 1) // 2):
                hi = nearest(PAL8, px[2 * i, y])
                lo = nearest(PAL8, px[2 * i + 1, y]) if 2 * i + 1 < w else 0
                out.append(hi << 4 | lo)
        elif itype in (2, 3):
            out.extend(nearest(PAL256, px[x, y]) for x in range(w))
        else:
            for x in range(w):
                r, g, b = px[x, y]
                out.append(((g << 3) & 0xE0) | (b >> 3))
                out.append((r & 0xF8) | (g >> 5))
    return out.hex()


def colours(w, h):
    """A test picture: every pixel a different mix, greys and pure colours."""
    pick = [(0, 0, 0), (255, 255, 255), (126, 126, 126), (127, 0, 0), (200, 30, 30),
            (128, 128, 128), (0, 0, 255), (12, 200, 77), (255, 255, 0), (90, 40, 250)]
    return [[pick[(x * 3 + y * 7) % len(pick)] for x in range(w)] for y in range(h)]


def make(folder):
    w, h = 10, 3
    rows = colours(w, h)
    rgb = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            rgb.putpixel((x, y), rows[y][x])
    rgb.save(os.path.join(folder, "rgb24.bmp"))
    rgb.convert("1", dither=Image.Dither.NONE).save(os.path.join(folder, "mono.bmp"))
    rgb.quantize(colors=10, dither=Image.Dither.NONE).save(os.path.join(folder, "pal8.bmp"))
    ppm = os.path.join(folder, "pal4.ppm")
    with open(ppm, "w") as f:
        f.write(f"P3\n{w} {h}\n255\n")
        for y in range(h):
            f.write(" ".join(f"{r} {g} {b}" for r, g, b in rows[y]) + "\n")
    with open(os.path.join(folder, "pal4.bmp"), "wb") as out:
        subprocess.run(["ppmtobmp", "-bpp=4", ppm], stdout=out, stderr=subprocess.DEVNULL, check=True)
    for name in ("mono.bmp", "pal4.bmp", "pal8.bmp", "rgb24.bmp"):
        for itype in (0, 1, 2, 4):
            print(name, itype, icon_bytes(os.path.join(folder, name), itype))


def read(path):
    im = Image.open(path).convert("RGB")
    w, h = im.size
    print(w, h)
    px = im.load()
    for y in range(h):
        print("".join("%02X%02X%02X" % px[x, y] for x in range(w)))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "icon":
        print(icon_bytes(sys.argv[2], int(sys.argv[3])))
    else:
        read(sys.argv[2])
