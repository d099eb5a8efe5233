#!/usr/bin/env python3
"""Independent reference values for the common routines' tests.

Usage: reference_codecs.py cp850|cp1252|unicode|murmur
Prints one case per line; the C++ test compares its own results with them.
"""
import random
import struct
import sys


def byte_table(codec):
    # "byte codepoint" per byte, "-" for bytes the codec leaves undefined.
    for b in range(1, 256):
        try:
            print("%d %d" % (b, ord(bytes([b]).decode(codec))))
        except UnicodeDecodeError:
            print("%d -" % b)


def unicode_cases():
    # "codepoint utf8-hex utf32le-hex" for boundaries and a random sample.
    rnd = random.Random(850)
    cps = [0x01, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF,
           0x10000, 0x10FFFF, 0x20AC, 0x25B6]
    cps += [rnd.randrange(1, 0x110000) for _ in range(400)]
    for cp in cps:
        if 0xD800 <= cp <= 0xDFFF:
            continue
        ch = chr(cp)
        print("%d %s %s" % (cp, ch.encode("utf-8").hex(), ch.encode("utf-32-le").hex()))


def murmur2(data, seed):
    m = 0x5BD1E995
    mask = 0xFFFFFFFF
    h = (seed ^ len(data)) & mask
    i = 0
    while len(data) - i >= 4:
        k = struct.unpack_from("<I", data, i)[0]
        k = (k * m) & mask
        k ^= k >> 24
        k = (k * m) & mask
        h = (h * m) & mask
        h ^= k
        i += 4
    rest = len(data) - i
    if rest == 3:
        h ^= data[i + 2] << 16
    if rest >= 2:
        h ^= data[i + 1] << 8
    if rest >= 1:
        h ^= data[i]
        h = (h * m) & mask
    h ^= h >> 13
    h = (h * m) & mask
    h ^= h >> 15
    return h


def murmur_cases():
    # "seed data-hex hash"; seed "len" means the table hash's own seed.
    rnd = random.Random(2)
    for n in list(range(0, 12)) + [31, 64, 257]:
        data = bytes(rnd.randrange(256) for _ in range(n))
        seed = rnd.randrange(1 << 32)
        print("%d %s %d" % (seed, data.hex() or "-", murmur2(data, seed)))
        print("len %s %d" % (data.hex() or "-", murmur2(data, n ^ 0x34796866)))


mode = sys.argv[1] if len(sys.argv) > 1 else ""
if mode in ("cp850", "cp1252"):
    byte_table(mode)
elif mode == "unicode":
    unicode_cases()
elif mode == "murmur":
    murmur_cases()
else:
    sys.exit("unknown mode")
