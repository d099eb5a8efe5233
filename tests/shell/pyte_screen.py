#!/usr/bin/env python3
"""Feeds a byte stream to pyte's 80 x 25 VT100 screen (python3-pyte) and
compares it with our dump: a line "column row" of the cursor, then one line
"character text-colour background-colour" per cell, row by row. Our colours
are the text screen's indexes; pyte's are ANSI names. Prints "same" or the
differences."""
import sys

import pyte

# ANSI colour number -> the text screen's colour index.
ANSI_TO_SCREEN = [0, 4, 2, 6, 1, 5, 3, 7]
NAMES = ["black", "red", "green", "brown", "blue", "magenta", "cyan", "white"]


def colour(name, default):
    if name == "default":
        return default
    return ANSI_TO_SCREEN[NAMES.index(name)]


def main(stream_path, dump_path):
    screen = pyte.Screen(80, 25)
    pyte.ByteStream(screen).feed(open(stream_path, "rb").read())
    lines = open(dump_path).read().split("\n")
    x, y = map(int, lines[0].split())
    problems = []
    if (x, y) != (screen.cursor.x, screen.cursor.y):
        problems.append("cursor %d,%d, pyte %d,%d" % (x, y, screen.cursor.x, screen.cursor.y))
    for row in range(25):
        for col in range(80):
            ch, fg, bg = map(int, lines[1 + row * 80 + col].split())
            cell = screen.buffer[row][col]
            # pyte keeps reverse as a flag beside the colours, as our printed cells do.
            want = (ord(cell.data), colour(cell.fg, 7), colour(cell.bg, 0))
            if (ch, fg, bg) != want:
                problems.append("cell %d,%d: ours %r, pyte %r" % (col, row, (ch, fg, bg), want))
    print("\n".join(problems[:10]) if problems else "same")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
