#!/usr/bin/env python3
"""An independent CAN-via-UDP peer written from the packet layout alone.

Usage: cvudp_peer.py <server port> [burst]

Connects as a client and checks the server's Timestamp answer. Then, by
default, sends CAN frames (one per datagram, several packets in one datagram, a
packet split over two datagrams), commands and malformed datagrams, waits for
one frame from the server and checks it. With "burst" it sends 1,000 frames
packed 51 to a packet as fast as it can, a DISCONNECT naming another address and
a marker frame, waits for the server's frame and then disconnects properly.
Exit code 0 when every check held.
"""
import socket
import struct
import sys
import time

HOST = "127.0.0.1"


def packet(ptype, payload):
    return struct.pack("<BBH", ptype, 0, len(payload)) + payload


def command(code, sub, flags, args):
    return packet(3, struct.pack("<BBBB4I", code, sub, flags, 4, *args))


def can_record(ident, length, data, flags=0, ts=0):
    data = bytes(data) + bytes(8 - len(data))
    return struct.pack("<III8s", ident, length | flags, ts, data)


def can_packet(ident, data):
    return packet(4, can_record(ident, len(data), data))


def fail(text):
    print("peer: " + text, file=sys.stderr)
    sys.exit(1)


def address_word(host):
    """An IPv4 address as a command argument: the first number in the lowest byte."""
    return struct.unpack("<I", socket.inet_aton(host))[0]


def connect(s, server):
    # CONNECT with a body naming some other host: the server must answer us.
    s.sendto(command(1, 0, 254, [0x0708090A, 9, 0, 0]), server)
    data, _ = s.recvfrom(2048)
    ptype, sub, length = struct.unpack_from("<BBH", data)
    if ptype != 3 or length != 20 or len(data) != 24:
        fail("timestamp packet header %r" % data[:4])
    code, csub, cflags, argc, rate, t, a2, a3 = struct.unpack_from("<BBBB4I", data, 4)
    if (code, csub, argc, rate) != (3, 16, 4, 40000):
        fail("timestamp fields %r" % ((code, csub, argc, rate),))


def expect_frame(s, ident):
    data, _ = s.recvfrom(2048)
    ptype, sub, length = struct.unpack_from("<BBH", data)
    if ptype != 4 or length != 20:
        fail("frame packet header %r" % data[:4])
    got, flags, ts, payload = struct.unpack_from("<III8s", data, 4)
    if got != ident or flags != (0x80000 | 3) or payload[:3] != b"\x01\x02\x03":
        fail("frame fields %x %x %r" % (got, flags, payload))


def burst(s, server):
    # 1,000 frames, 51 to a packet (the most a 1,024-byte payload holds), one
    # packet per datagram, sent back to back.
    frames = [can_record(0x200 + i, 2, [i & 0xFF, i >> 8]) for i in range(1000)]
    for first in range(0, len(frames), 51):
        s.sendto(packet(4, b"".join(frames[first:first + 51])), server)
    own_host, own_port = s.getsockname()
    # A DISCONNECT from us whose body names another peer: the link stays up.
    s.sendto(command(2, 0, 0, [address_word("10.1.2.3"), 4242, address_word(HOST), server[1]]), server)
    s.sendto(can_packet(0x7FF, [0xFF]), server)
    expect_frame(s, 0x555)
    # Now the real one, naming us.
    s.sendto(command(2, 0, 0, [address_word(own_host), own_port, address_word(HOST), server[1]]), server)
    return 0


def main():
    port = int(sys.argv[1])
    server = (HOST, port)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((HOST, 0))
    s.settimeout(5.0)
    connect(s, server)
    if len(sys.argv) > 2 and sys.argv[2] == "burst":
        return burst(s, server)

    pace = lambda: time.sleep(0.002)  # keep datagrams apart, as a bus would
    # 1. one frame per datagram
    s.sendto(can_packet(0x101, [1]), server); pace()
    # 2. three packets in one datagram
    s.sendto(can_packet(0x102, [2]) + can_packet(0x103, [3, 3]) + can_packet(0x104, []), server); pace()
    # 3. one packet split over two datagrams
    p = can_packet(0x105, [5, 5, 5, 5, 5])
    s.sendto(p[:7], server); pace()
    s.sendto(p[7:], server); pace()
    # 4. malformed: unknown type; the next 4 bytes are read as a header, until
    #    the valid packet behind the garbage
    s.sendto(packet(11, b"\0" * 20) + can_packet(0x111, [0x11]), server); pace()
    s.sendto(can_packet(0x106, [6]), server); pace()
    # 5. malformed: a length above the receive limit (nothing valid behind it),
    #    and a length of 0 with a valid packet behind it
    s.sendto(struct.pack("<BBH", 4, 0, 2000) + b"\0" * 40, server); pace()
    s.sendto(struct.pack("<BBH", 4, 0, 0) + can_packet(0x112, [0x12]), server); pace()
    s.sendto(can_packet(0x107, [7]), server); pace()
    # 6. a COMMAND whose argument count does not match its length, a STRING,
    #    an unknown command and a frame claiming 200 data bytes
    s.sendto(packet(3, struct.pack("<BBBB", 1, 0, 254, 9) + b"\0" * 16), server); pace()
    s.sendto(packet(2, b"hello"), server); pace()
    s.sendto(command(25, 0, 0, [0, 0, 0, 0]), server); pace()
    s.sendto(packet(4, can_record(0x7F2, 200, [0])), server); pace()
    s.sendto(can_packet(0x108, [8]), server); pace()
    # 7. a truncated packet (a lost datagram): the next datagram is sacrificed
    #    while the link finds its way back, later ones arrive.
    s.sendto(packet(4, can_record(0x7F3, 0xFF, []))[:14], server); pace()
    s.sendto(can_packet(0x7F4, [0]), server); pace()
    s.sendto(can_packet(0x109, [9]), server); pace()
    # 8. an empty datagram and random bytes
    s.sendto(b"", server); pace()
    s.sendto(bytes(range(200, 256)) * 3, server); pace()
    # 9. a 29-bit frame whose low bits look like 0x10A
    s.sendto(can_packet(0x20000000 | 0x1234010A, [0xA]), server); pace()
    s.sendto(can_packet(0x10A, [0xA]), server); pace()

    # The server answers with one frame once it saw everything.
    expect_frame(s, 0x555)
    return 0


if __name__ == "__main__":
    sys.exit(main())
