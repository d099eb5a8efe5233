#!/usr/bin/env python3
"""A CAN-via-UDP server on 127.0.0.1 that is the bus of several clients: every
CAN frame one client sends reaches every other client as a received frame.
Written from the packet format.

Packet (little-endian): type u8, sub-type u8, payload length u16, payload; a
datagram may hold several packets and a packet may continue in the next one.
COMMAND (3), 20 bytes: code u8, sub u8, flags u8, argument count u8, 4 x u32.
CONNECT (1) makes the sender a client; with sub 0 the server answers with
Timestamp (3, sub 16, [40000, its 40 kHz clock, 0, 0]). DISCONNECT (2) ends it.
CAN_MSG (4), 20 bytes per frame: identifier u32, flags u32 (bits 0-7 length,
bit 18 transmit request of a client, bit 19 frame received by the server),
time stamp u32, 8 data bytes.

Prints "PORT <n>" once it listens and ends when stdin closes or says "END".
"""
import select
import socket
import struct
import sys
import time

COMMAND, CAN_MSG = 3, 4
CONNECT, DISCONNECT, TIMESTAMP = 1, 2, 3
TX_REQUEST, RECEIVED = 1 << 18, 1 << 19


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print("PORT %d" % sock.getsockname()[1], flush=True)
    start = time.monotonic()
    clients = []
    streams = {}

    def ticks():
        return int((time.monotonic() - start) * 40000) & 0xFFFFFFFF

    def command(payload, sender):
        code, sub = payload[0], payload[1]
        if code == CONNECT:
            if sender not in clients:
                clients.append(sender)
            if sub == 0:
                answer = struct.pack("<BBHBBBBIIII", COMMAND, 0, 20, TIMESTAMP, 16, 0, 4, 40000, ticks(), 0, 0)
                sock.sendto(answer, sender)
        elif code == DISCONNECT and sender in clients:
            clients.remove(sender)

    def frames(payload, sender):
        out = b""
        for at in range(0, len(payload) - 19, 20):
            ident, flags, _, data = struct.unpack_from("<III8s", payload, at)
            flags = (flags & ~TX_REQUEST) | RECEIVED
            out += struct.pack("<BBHIII8s", CAN_MSG, 0, 20, ident, flags, ticks(), data)
        for client in clients:
            if client != sender and out:
                sock.sendto(out, client)

    while True:
        ready, _, _ = select.select([sock, sys.stdin], [], [], 1.0)
        if sys.stdin in ready:
            line = sys.stdin.readline()
            if not line or line.strip() == "END":
                return 0
        if sock not in ready:
            continue
        data, sender = sock.recvfrom(65536)
        stream = streams.get(sender, b"") + data
        while len(stream) >= 4:
            kind, _, length = struct.unpack_from("<BBH", stream)
            if length < 1 or length > 1024 or kind < 1 or kind > 10:
                stream = stream[4:]
                continue
            if len(stream) < 4 + length:
                break
            payload, stream = stream[4:4 + length], stream[4 + length:]
            if kind == COMMAND and length >= 4 and payload[3] == (length - 4) // 4:
                command(payload, sender)
            elif kind == CAN_MSG:
                frames(payload, sender)
        streams[sender] = stream


if __name__ == "__main__":
    sys.exit(main())
