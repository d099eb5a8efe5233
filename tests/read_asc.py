"""Reads a Vector ASC log with python-can's ASCReader and prints each message:
identifier (hex), extended flag, remote flag, length, data (hex or "-"),
channel and time stamp, one message per line."""
import sys

import can


def main():
    with can.ASCReader(sys.argv[1]) as reader:
        for m in reader:
            data = bytes(m.data).hex() or "-"
            print("%x %d %d %d %s %d %.4f" % (m.arbitration_id, m.is_extended_id, m.is_remote_frame, m.dlc,
                                               data, m.channel, m.timestamp))
    return 0


if __name__ == "__main__":
    sys.exit(main())
