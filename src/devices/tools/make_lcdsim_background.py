#!/usr/bin/env python3
"""Draws the simulator background for a 320 x 240 display and writes its hotspot file.

Usage: make_lcdsim_background.py <output folder>
Writes lcdsim_320_240.bmp (24-bit BMP) and lcdsim_320_240.txt.
"""
import os
import struct
import sys

W, H = 520, 360
LCD = (80, 40, 399, 279)

# Key areas: name, rectangle, label ("<", ">", "^", "v" are drawn as arrows).
KEYS = [
    ("ESC", (425, 40, 500, 75), "ESC"),
    ("UP", (445, 92, 480, 124), "^"),
    ("LEFT", (425, 128, 458, 160), "<"),
    ("RIGHT", (467, 128, 500, 160), ">"),
    ("DOWN", (445, 164, 480, 196), "v"),
    ("ENTER", (425, 214, 500, 250), "ENTER"),
    ("F1", (80, 302, 150, 338), "F1"),
    ("F2", (163, 302, 233, 338), "F2"),
    ("F3", (246, 302, 316, 338), "F3"),
    ("F4", (329, 302, 399, 338), "F4"),
]
JOYSTICK = (424, 268, 500, 344)
# LED n, centre, radius, colour off, colour on (0x00BBGGRR).
LEDS = [
    (0, 40, 70, 9, 0x00003000, 0x0000FF00),
    (1, 40, 110, 9, 0x00002030, 0x0000E0FF),
    (2, 40, 150, 9, 0x00000030, 0x000000FF),
    (3, 40, 190, 9, 0x00002030, 0x0000E0FF),
]

FONT = {  # 5 x 7 glyphs, one string of five bits per row
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
}

BODY, BEZEL, KEY, KEY_EDGE, LABEL = (58, 66, 80), (30, 32, 38), (200, 204, 210), (120, 124, 130), (40, 40, 48)

pix = [[BODY] * W for _ in range(H)]


def fill(x1, y1, x2, y2, c):
    for y in range(max(0, y1), min(H - 1, y2) + 1):
        row = pix[y]
        for x in range(max(0, x1), min(W - 1, x2) + 1):
            row[x] = c


def disc(cx, cy, r, c):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 0 <= x < W and 0 <= y < H:
                pix[y][x] = c


def text(cx, cy, s, c, scale=2):
    width = (len(s) * 6 - 1) * scale
    x0, y0 = cx - width // 2, cy - 7 * scale // 2
    for i, ch in enumerate(s):
        for gy, bits in enumerate(FONT[ch]):
            for gx, b in enumerate(bits):
                if b == "1":
                    fill(x0 + (i * 6 + gx) * scale, y0 + gy * scale,
                         x0 + (i * 6 + gx) * scale + scale - 1, y0 + gy * scale + scale - 1, c)


def arrow(cx, cy, d, c):
    for k in range(8):
        if d in "^v":
            y = cy - 4 + k if d == "^" else cy + 4 - k
            fill(cx - k, y, cx + k, y, c)
        else:
            x = cx - 4 + k if d == "<" else cx + 4 - k
            fill(x, cy - k, x, cy + k, c)


def main(folder):
    fill(8, 8, W - 9, H - 9, (70, 78, 94))  # front plate
    fill(LCD[0] - 10, LCD[1] - 10, LCD[2] + 10, LCD[3] + 10, BEZEL)
    fill(*LCD, (0, 0, 0))
    for name, (x1, y1, x2, y2), label in KEYS:
        fill(x1, y1, x2, y2, KEY_EDGE)
        fill(x1 + 2, y1 + 2, x2 - 2, y2 - 2, KEY)
        cx, cy = (x1 + x2) // 2, (y1 + y2) // 2
        if label in "^v<>":
            arrow(cx, cy, label, LABEL)
        else:
            text(cx, cy, label, LABEL, 2 if len(label) <= 3 else 1)
    jx1, jy1, jx2, jy2 = JOYSTICK
    jc, jr = ((jx1 + jx2) // 2, (jy1 + jy2) // 2), (jx2 - jx1) // 2
    disc(jc[0], jc[1], jr, KEY_EDGE)
    disc(jc[0], jc[1], jr - 3, KEY)
    disc(jc[0], jc[1], 6, KEY_EDGE)
    for n, x, y, r, off, on in LEDS:
        disc(x, y, r + 2, BEZEL)
        disc(x, y, r, (off & 0xFF, (off >> 8) & 0xFF, (off >> 16) & 0xFF))

    stride = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up rows, BGR
        row = bytearray()
        for r, g, b in pix[y]:
            row += bytes((b, g, r))
        data += row + bytes(stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(folder, "lcdsim_320_240.bmp"), "wb") as f:
        f.write(header + info + data)

    lines = ["; Hotspots of lcdsim_320_240.bmp (picture pixels, inclusive)",
             "lcd_area %d, %d, %d, %d, display" % LCD]
    lines += ["key_area %d, %d, %d, %d, %s" % (r + (name,)) for name, r, _ in KEYS]
    lines.append("joystick %d, %d, %d, %d" % JOYSTICK)
    lines += ["led_area %d, %d, %d, %d, 0x%06X, 0x%06X" % led for led in LEDS]
    with open(os.path.join(folder, "lcdsim_320_240.txt"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
