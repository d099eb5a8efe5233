#!/usr/bin/env python3
"""Walks a dumped RAM disk image by its documented layout, independently of
the tool: checks the drive header, then prints one line per directory entry
with its FAT time stamp decoded through datetime."""
import datetime
import struct
import sys

HEADER = struct.Struct("<HH32sIHH32sIHH")
ENTRY = struct.Struct("<B8sB3sBB2s3sHHiI")

def main(path):
    image = open(path, "rb").read()
    assert len(image) == 0x100000, len(image)
    (magic1, flags, text, sector_size, sectors, zero1, name, first, magic2, zero2) = HEADER.unpack_from(image, 0)
    assert HEADER.size == 84
    assert (magic1, magic2, sector_size, sectors) == (0xBBA6, 0xB7B9, 0x10000, 15)
    assert text.rstrip(b"\0") == b"FlashMan DriveInfo" and flags == 1 and first == 116
    assert image[84:116] == b"\xff" * 32
    print("drive", name.rstrip(b"\0").decode(), sectors * sector_size)
    offset, end = first, sectors * sector_size
    while offset + ENTRY.size <= end:
        (status, fname, z1, ext, z2, attr, ones, z3, time, date, size, step) = ENTRY.unpack_from(image, offset)
        if status == 0xFF:
            print("free", offset)
            break
        assert ENTRY.size == 32 and z1 == 0 and z2 == 0 and ones == b"\xff\xff" and z3 == b"\0\0\0", offset
        stamp = "unset"
        if time != 0xFFFF or date != 0xFFFF:
            stamp = datetime.datetime(1980 + (date >> 9), (date >> 5) & 15, date & 31,
                                      time >> 11, (time >> 5) & 63, 2 * (time & 31)).isoformat()
        data = image[offset + 32: offset + 32 + max(size, 0)]
        print(status, fname.rstrip(b"\0").decode(), ext.rstrip(b"\0").decode(), attr, size, step, stamp,
              sum(data) & 0xFFFF)
        assert step % 2 == 0 and step >= 32, step
        offset += step

if __name__ == "__main__":
    main(sys.argv[1])
