"""Independent checks of the CAN message generator's output.

  csv <in> <out>   reads the definitions file with Python's csv module, checks
                   that every line has the 13 columns and writes it again
                   (every field quoted) to <out>
  udp <id> <signal>...
                   a CAN-via-UDP server on 127.0.0.1: prints its port, answers
                   the client's CONNECT, then decodes the first frame with the
                   identifier <id> by the signals' bit layout and prints one
                   value per signal. A signal is lsb:bits:order:type:factor:offset
                   (order I or M, type U or S).
"""
import csv
import socket
import struct
import sys


def rewrite(src, dst):
    with open(src, newline="") as f:
        rows = list(csv.reader(f))
    for row in rows:
        if len(row) != 13:
            print("row with %d columns: %r" % (len(row), row), file=sys.stderr)
            return 1
    with open(dst, "w", newline="") as f:
        csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator="\r\n").writerows(rows)
    return 0


def raw_bits(data, lsb, bits, order):
    if order == "I":
        return (int.from_bytes(data, "little") >> lsb) & ((1 << bits) - 1)
    # Motorola: upwards from the least significant bit inside a byte, then
    # on into the byte before it (big-endian byte order).
    value, byte, bit = 0, lsb // 8, lsb % 8
    for i in range(bits):
        value |= ((data[byte] >> bit) & 1) << i
        bit += 1
        if bit == 8:
            bit, byte = 0, byte - 1
    return value


def decode(data, layout):
    lsb, bits, order, kind, factor, offset = layout.split(":")
    lsb, bits = int(lsb), int(bits)
    raw = raw_bits(data, lsb, bits, order)
    if kind == "S" and raw >= 1 << (bits - 1):
        raw -= 1 << bits
    return raw * float(factor) + float(offset)


def packets(datagram):
    pos = 0
    while pos + 4 <= len(datagram):
        ptype, _, length = struct.unpack_from("<BBH", datagram, pos)
        yield ptype, datagram[pos + 4:pos + 4 + length]
        pos += 4 + length


def serve(ident, layouts):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(20.0)
    print(s.getsockname()[1], flush=True)
    while True:
        datagram, peer = s.recvfrom(4096)
        for ptype, body in packets(datagram):
            if ptype == 3 and len(body) >= 4 and body[0] == 1:
                s.sendto(struct.pack("<BBH", 3, 0, 20) + struct.pack("<BBBB4I", 3, 16, 0, 4, 40000, 0, 0, 0), peer)
            if ptype == 4:
                for pos in range(0, len(body) - 19, 20):
                    got, lenflags, _, data = struct.unpack_from("<III8s", body, pos)
                    if got & 0x3FFFFFFF == ident:
                        print(" ".join("%g" % decode(data[:lenflags & 0xFF] + bytes(8), lay) for lay in layouts),
                              flush=True)
                        return 0


def main():
    if sys.argv[1] == "csv":
        return rewrite(sys.argv[2], sys.argv[3])
    return serve(int(sys.argv[2], 0), sys.argv[3:])


if __name__ == "__main__":
    sys.exit(main())
