#!/usr/bin/python3
# Writes the pictures of the canvas tests with PIL, an independent BMP writer,
# into the folder given as the argument, and prints each picture's pixels as
# PIL reads them back, in RGB565: one line "name width height v v v ...", rows
# top to bottom. Debian python3-pil.
import os
import sys

from PIL import Image


def rgb565(r, g, b):
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def report(name, path):
    img = Image.open(path).convert("RGB")
    w, h = img.size
    values = [rgb565(*img.getpixel((x, y))) for y in range(h) for x in range(w)]
    print(name, w, h, " ".join(str(v) for v in values))


folder = sys.argv[1]

# 24 bits per pixel, 8 x 4: every pixel a colour of its own.
pic = Image.new("RGB", (8, 4))
for y in range(4):
    for x in range(8):
        pic.putpixel((x, y), (x * 32, 40 + y * 64, 255 - x * 24))
pic.save(os.path.join(folder, "pic.bmp"))
report("pic", os.path.join(folder, "pic.bmp"))

# 8 bits per pixel with a palette of its own, 4 x 2, indexes 0..3.
p8 = Image.new("P", (4, 2))
p8.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255] + [0, 0, 0] * 252)
p8.putdata([0, 1, 2, 3, 3, 2, 1, 0])
p8.save(os.path.join(folder, "p8.bmp"))
report("p8", os.path.join(folder, "p8.bmp"))
print("p8index", 4, 2, " ".join(str(i) for i in p8.getdata()))
