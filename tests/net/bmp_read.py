"""Reads a BMP file with Pillow: prints "WIDTH HEIGHT MODE COMPRESSION" and
writes the picture as 24-bit RGB bytes, top row first, to the second file."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as im:
    im.load()
    print(im.width, im.height, im.mode, im.info.get("compression", -1))
    with open(sys.argv[2], "wb") as out:
        out.write(im.convert("RGB").tobytes())
