#!/usr/bin/env python3
"""Writes text files with and without byte-order marks, in the encodings and
line ends the terminal's file functions meet, and prints for each the name,
the encoding number the terminal reports for it, the number of mark bytes and
the hex of the first four bytes behind the mark."""
import codecs
import os
import sys

TEXT = "Grüße\r\nzweite Zeile\nletzte\r"
CASES = [
    ("utf8.txt", 3, codecs.BOM_UTF8, "utf-8"),
    ("utf16le.txt", 4, codecs.BOM_UTF16_LE, "utf-16-le"),
    ("utf16be.txt", 5, codecs.BOM_UTF16_BE, "utf-16-be"),
    ("utf32le.txt", 6, codecs.BOM_UTF32_LE, "utf-32-le"),
    ("utf32be.txt", 7, codecs.BOM_UTF32_BE, "utf-32-be"),
    ("plain.txt", 0, b"", "cp850"),
    ("crlf.txt", 0, b"", "ascii"),
]

def main(folder):
    for name, encoding, mark, codec in CASES:
        text = TEXT if name != "crlf.txt" else "a\r\nb\r\n"
        if name == "plain.txt":
            text = "Gr\u00fc\u00dfe\n"
        body = text.encode(codec)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(mark + body)
        print(name, encoding, len(mark), body[:4].hex())
    with open(os.path.join(folder, "one.txt"), "wb") as f:
        f.write(b"A")
    print("one.txt", 0, 0, "41")

if __name__ == "__main__":
    main(sys.argv[1])
