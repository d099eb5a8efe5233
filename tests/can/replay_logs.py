"""Writes CAN logs for the log player's tests from one set of frames.

  asc <path>       python-can's ASCWriter (channels 1..3, 11/29-bit, dlc 0..8, a remote frame)
  decimal <path>   the same frames as an ASC log with base dec
  relative <path>  the same frames as an ASC log with relative time stamps
  trace <path>     the same frames (channel 1 only) as a semicolon trace
  candump <path>   a candump log for log2asc (can0 -> channel 1, can1 -> channel 2)
"""
import sys

import can

FRAMES = []
for i in range(24):
    extended = i % 3 == 1
    ident = (0x1234567 * (i + 1)) & 0x1FFFFFFF if extended else (0x51 * i + 1) & 0x7FF
    dlc = i % 9
    data = bytes((i * 31 + b * 7) & 0xFF for b in range(dlc))
    channel = i % 3  # python-can numbers channels from 0
    FRAMES.append((0.013 * i + (0.25 if i > 12 else 0.0), ident, extended, dlc, data, channel))


def write_asc(path):
    writer = can.ASCWriter(path)
    for t, ident, ext, dlc, data, ch in FRAMES:
        writer.on_message_received(can.Message(timestamp=1000.0 + t, arbitration_id=ident, is_extended_id=ext,
                                               data=data, channel=ch))
        if ident % 5 == 0:
            writer.on_message_received(can.Message(timestamp=1000.0 + t, arbitration_id=ident, is_extended_id=ext,
                                                   is_remote_frame=True, dlc=2, channel=ch))
    writer.stop()


def id_text(ident, ext, base):
    return ("%X" % ident if base == 16 else "%d" % ident) + ("x" if ext else "")


def write_plain(path, base, relative):
    with open(path, "w") as out:
        out.write("date Mon Jan 1 00:00:00 2024\n")
        out.write("base %s  timestamps %s\n" % ("hex" if base == 16 else "dec", "relative" if relative else "absolute"))
        out.write("Begin Triggerblock Mon Jan 1 00:00:00 2024\n")
        previous = 0.0
        for t, ident, ext, dlc, data, ch in FRAMES:
            stamp = t - previous if relative else t
            previous = t
            fmt = "%02X" if base == 16 else "%d"
            out.write("%11.6f %d  %-15s Rx   d %d %s\n" % (stamp, ch + 1, id_text(ident, ext, base), dlc,
                                                         " ".join(fmt % b for b in data)))


def write_trace(path):
    with open(path, "w") as out:
        out.write(";$FILEVERSION=1.1\n;   Message Number\n;   |         Time Offset (ms)\n")
        out.write(";---+--   ----+----  --+--  ----+---  +  -+ -- -- -- -- -- -- --\n")
        n = 0
        for t, ident, ext, dlc, data, ch in FRAMES:
            if dlc == 0:
                continue  # the trace's length is a single digit 1..8
            n += 1
            width = 8 if ext else 4
            out.write("%6d)  %10.1f  Rx  %0*X  %d  %s\n" % (n, t * 1000.0, width, ident, dlc,
                                                          " ".join("%02X" % b for b in data)))


def write_candump(path):
    with open(path, "w") as out:
        for t, ident, ext, dlc, data, ch in FRAMES:
            if ch > 1:
                continue
            text = ("%08X" if ext else "%03X") % ident
            out.write("(%.6f) can%d %s#%s\n" % (1700000000.0 + t, ch, text, data.hex().upper()))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    {"asc": write_asc, "decimal": lambda p: write_plain(p, 10, False), "relative": lambda p: write_plain(p, 16, True),
     "trace": write_trace, "candump": write_candump}[mode](path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
