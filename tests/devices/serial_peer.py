#!/usr/bin/env python3
"""The other end of the terminal's COM port, through python3-serial: asks for
the trace history and ends it, sends lines ended by ";", reads what the
terminal sends, and sends a framed shell command built with the terminal's
generator (feedback mask 0x80200003, 23 letters). Prints what it saw."""
import sys

import serial

MASK, LETTERS, PROOF = 0x80200003, 23, 240

def next_byte(state):
    out = state & 1
    state >>= 1
    if out:
        state ^= MASK
    return state, (state >> 24) & 0xFF

def framed(command, start):
    frame = b"xx%08X" % start
    state = start
    for _ in range(PROOF):
        state, b = next_byte(state)
        frame += bytes([ord("a") + b % LETTERS])
    return frame + command + b"\r\n"

def main(device):
    port = serial.Serial(device, 19200, timeout=50)

    def read_until(marker):
        data = b""
        while marker not in data:
            chunk = port.read(1)
            if not chunk:
                raise SystemExit("timeout waiting for %r after %r" % (marker, data))
            data += chunk
        return data

    port.write(b"***trace***\r")
    read_until(b"press ESCAPE to stop.\r\n")
    for line in read_until(b"E: peer marker 3\r\n").split(b"\r\n"):
        if line:
            print("TRACE", line[8:].decode())
    port.write(b"\x1b")
    read_until(b"TRACE-HISTORY session finished.\r\n")
    print("ENDED")
    port.write(b"ab;cd;")
    print("TX", port.read(3).hex(" "))
    port.write(framed(b"list", 0x0BADCAFE))
    read_until(b"DONE")
    print("FRAMED")

if __name__ == "__main__":
    main(sys.argv[1])
