#!/usr/bin/env python3
"""Chained 32-bit MurmurHash2 (Austin Appleby's reference) of hex byte blocks.

Usage: reference_murmur2.py SEED HEX [HEX ...]; each block's hash seeds the
next; prints the last hash with bit 31 cleared, in decimal."""
import sys


def murmur2(data: bytes, seed: int) -> int:
    m, r = 0x5BD1E995, 24
    length = len(data)
    h = (seed ^ length) & 0xFFFFFFFF
    i = 0
    while length >= 4:
        k = int.from_bytes(data[i:i + 4], "little")
        k = (k * m) & 0xFFFFFFFF
        k ^= k >> r
        k = (k * m) & 0xFFFFFFFF
        h = (h * m) & 0xFFFFFFFF
        h ^= k
        i += 4
        length -= 4
    if length == 3:
        h ^= data[i + 2] << 16
    if length >= 2:
        h ^= data[i + 1] << 8
    if length >= 1:
        h ^= data[i]
        h = (h * m) & 0xFFFFFFFF
    h ^= h >> 13
    h = (h * m) & 0xFFFFFFFF
    h ^= h >> 15
    return h


def main() -> None:
    seed = int(sys.argv[1], 0)
    h = seed
    for block in sys.argv[2:]:
        h = murmur2(bytes.fromhex(block), h)
    print(h & 0x7FFFFFFF)


if __name__ == "__main__":
    main()
