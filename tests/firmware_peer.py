#!/usr/bin/env python3
"""Firmware files and frames, written from their layouts alone.

  firmware_peer.py check <frames> <reference.bin> <base> <expected bytes>
      Reads the frames ('H', 'D', address LE32, data count, check byte, data),
      checks each one's 8-bit sum (0) and that none crosses a 512-byte
      boundary, rebuilds the image and compares every byte with the reference
      binary (byte i of it is address base + i); bytes of the reference that no
      frame carries must be 0 (srec_cat's fill), and the frames must carry
      exactly the expected number of bytes.

  firmware_peer.py check2 <frames> <expected bytes> <ref1> <base1> <ref2> <base2>
      The same for an image of two parts.

  firmware_peer.py parts <part1.bin> <part2.bin>
      Writes a two-part image: 1 KB for address 0 with a little-endian
      software identification record at 0x100, and 768 bytes for 0x80000000.

  firmware_peer.py bi2 <case> <out>
      Writes a segmented binary file: records of a 20-byte header ("SBF2",
      type, length with the header LE32, load address LE32, 4 spare bytes) and
      data; the 8-bit sum of the whole file is 0 unless the case wants 1.
      Cases: ok (an INFO record, two DATA records, a software identification
      record in big-endian form, " EOF"), sum1 (the same with sum 1), edge
      (32 bytes at 0x000FFFF0), top (the identification pattern at 0x000FFFF8,
      the image's last 8 bytes).
"""
import struct
import sys


def fail(text):
    print("firmware peer: " + text)
    sys.exit(1)


def check(frames_path, ref_path, base, expected):
    check_parts(frames_path, [(ref_path, base)], expected)


def check_parts(frames_path, refs, expected):
    data = open(frames_path, "rb").read()
    image = {}
    pos = count = 0
    while pos < len(data):
        if data[pos:pos + 2] != b"HD":
            fail("frame %d: no HD at %d" % (count, pos))
        address, n = struct.unpack_from("<IB", data, pos + 2)
        frame = data[pos:pos + 8 + n]
        if len(frame) != 8 + n or n == 0:
            fail("frame %d: cut" % count)
        if sum(frame) & 0xFF:
            fail("frame %d: sum %02x" % (count, sum(frame) & 0xFF))
        if address // 512 != (address + n - 1) // 512:
            fail("frame %d at %08x (%d bytes) crosses 512" % (count, address, n))
        for i in range(n):
            if address + i in image:
                fail("address %08x twice" % (address + i))
            image[address + i] = frame[8 + i]
        pos += 8 + n
        count += 1
    if len(image) != expected:
        fail("%d bytes in the frames, %d expected" % (len(image), expected))
    spans = []
    for ref_path, base in refs:
        ref = open(ref_path, "rb").read()
        spans.append((base, len(ref)))
        for i, b in enumerate(ref):
            if image.get(base + i, 0) != b:
                fail("address %08x: %r, reference %02x" % (base + i, image.get(base + i), b))
    for address in image:
        if not any(0 <= address - base < n for base, n in spans):
            fail("address %08x outside the reference" % address)
    print("OK %d frames %d bytes" % (count, len(image)))


def record(kind, address, payload):
    return b"SBF2" + kind + struct.pack("<II4x", 20 + len(payload), address) + payload


def swid(big):
    r = bytearray(256)
    r[0:8] = b"\xfe\xfe\xfe\x01SwId"
    r[8] = 1 if big else 0
    fmt = ">HHHH" if big else "<HHHH"
    struct.pack_into(fmt, r, 10, 0x0100, 11221, 15, 0x2468)
    for offset, text in ((28, b"Jan 22 2020"), (44, b"ARM7-7inch"), (76, b"Terminal V1.1.3")):
        r[offset:offset + len(text)] = text
    struct.pack_into("<HHHH", r, 156, 1, 1, 3, 1)
    assert len(r) == 256
    return bytes(r)


def bi2(case, out):
    records = []
    if case in ("ok", "sum1"):
        records.append(record(b"INFO", 0, b"built by the peer"))
        records.append(record(b"DATA", 0x1000, bytes(range(256)) * 4))
        records.append(record(b"DATA", 0x2000, swid(big=True)))
    elif case == "edge":
        records.append(record(b"DATA", 0x000FFFF0, bytes(range(32))))
    elif case == "top":
        records.append(record(b"DATA", 0x000FFFF8, b"\xfe\xfe\xfe\x01SwId"))
    else:
        fail("unknown case " + case)
    body = b"".join(records)
    # the " EOF" record's spare bytes make the sum of the whole file 0 (or 1)
    eof = bytearray(record(b" EOF", 0, b""))
    total = (sum(body) + sum(eof)) & 0xFF
    wanted = 1 if case == "sum1" else 0
    eof[16] = (wanted - total) & 0xFF
    data = body + bytes(eof)
    if sum(data) & 0xFF != wanted:
        fail("sum")
    open(out, "wb").write(data)
    print("WROTE %d" % len(data))


def parts(out1, out2):
    """The first image part (at 0): 1 KB with a little-endian identification record at
    0x100; the second (at 0x80000000): 768 bytes."""
    one = bytearray((i * 7 + 3) & 0xFF for i in range(1024))
    one[0x100:0x200] = swid(big=False)
    two = bytes((i * 13 + 5) & 0xFF for i in range(768))
    open(out1, "wb").write(bytes(one))
    open(out2, "wb").write(two)
    print("WROTE %d %d" % (len(one), len(two)))


def main():
    if sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3], int(sys.argv[4], 0), int(sys.argv[5]))
    elif sys.argv[1] == "check2":
        check_parts(sys.argv[2], [(sys.argv[4], int(sys.argv[5], 0)), (sys.argv[6], int(sys.argv[7], 0))],
                    int(sys.argv[3]))
    elif sys.argv[1] == "parts":
        parts(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "bi2":
        bi2(sys.argv[2], sys.argv[3])
    else:
        fail("usage")


if __name__ == "__main__":
    main()
