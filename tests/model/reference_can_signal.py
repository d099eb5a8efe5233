"""Reference CAN signal fields from Python's own integers.

Prints one line per case, with a fixed seed so that the test sees the same
cases every run:
  X <payload hex> <start> <length> <value hex>            field read
  I <payload hex> <start> <length> <value hex> <result hex> <highest byte>
The payload is little-endian (Intel order); a field that runs past bit 63 is cut.
"""
import random
import sys


def field(start, length):
    width = min(length, 64 - start)
    return width, ((1 << width) - 1) << start


def main():
    rng = random.Random(2128)
    cases = [(0, 64), (60, 8), (4, 8), (1, 3), (63, 1), (63, 64), (56, 8), (0, 1)]
    cases += [(rng.randrange(64), rng.randrange(1, 65)) for _ in range(300)]
    for start, length in cases:
        payload = bytes(rng.randrange(256) for _ in range(8))
        whole = int.from_bytes(payload, "little")
        width, mask = field(start, length)
        print("X %s %d %d %x" % (payload.hex(), start, length, (whole & mask) >> start))
        value = rng.getrandbits(64)
        result = (whole & ~mask) | ((value << start) & mask)
        highest = (start + width - 1) // 8
        print("I %s %d %d %x %s %d" % (payload.hex(), start, length, value,
                                        result.to_bytes(8, "little").hex(), highest))
    return 0


if __name__ == "__main__":
    sys.exit(main())
