#!/usr/bin/env python3
"""Prints '%f' % x for each argument x rounded to a 32-bit float, one a line."""
import struct
import sys

for arg in sys.argv[1:]:
    value = struct.unpack('<f', struct.pack('<f', float(arg)))[0]
    print('%f' % value)
