#!/usr/bin/env python3
"""Writes a user font file as the terminal's LCD driver reads it: an 8-byte
header (type, format, ascent, descent, first and last code, cell width and
height) and 1-bit rows, the leftmost pixel in the top bit. "cut" writes only
the first half of the glyph rows."""
import struct
import sys

def main(path, mode=""):
    width, height, first, last = 10, 12, ord("A"), ord("B")
    row_bytes = (width + 7) // 8
    rows = b""
    for code in range(first, last + 1):
        for y in range(height):
            # A: a diagonal from the top left; B: its left and right edge
            bits = (1 << (15 - y)) if code == first and y < width else 0
            if code != first:
                bits = 0x8000 | (0x8000 >> (width - 1))
            rows += struct.pack(">H", bits)[:row_bytes]
    header = struct.pack("<8B", 0, 0, height - 2, 2, first, last, width, height)
    data = header + rows
    if mode == "cut":
        data = data[: 8 + len(rows) // 2]
    with open(path, "wb") as f:
        f.write(data)
    print(len(data))

if __name__ == "__main__":
    main(*sys.argv[1:])
