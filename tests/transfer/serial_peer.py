#!/usr/bin/env python3
"""A plain serial peer (python3-serial) driven line by line on stdin.

Usage: serial_peer.py <device>
  SEND <hex>   writes the bytes
  RECV <n>     reads n bytes (5 s at most) and prints "GOT <hex>"
  QUIT         ends
"""
import sys
import time

import serial


def main():
    port = serial.Serial(sys.argv[1], 115200, timeout=0.05)
    print("READY", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "SEND":
            port.write(bytes.fromhex(words[1]))
            port.flush()
            print("SENT", flush=True)
        elif words[0] == "RECV":
            want = int(words[1])
            got = bytearray()
            end = time.monotonic() + 5
            while len(got) < want and time.monotonic() < end:
                got += port.read(want - len(got))
            print("GOT " + got.hex(), flush=True)
        elif words[0] == "QUIT":
            break


if __name__ == "__main__":
    main()
