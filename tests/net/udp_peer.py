"""A UDP peer for the channel tests, driven over stdin/stdout.

Argument: the address to bind (port chosen by the system).
Prints "port N" first; then "got ADDR PORT HEX" for every datagram received.
Input lines: "send PORT HEX" sends a datagram to 127.0.0.1:PORT; "quit" ends.
"""
import os
import select
import socket
import sys

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind((sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1", 0))
print("port", sock.getsockname()[1], flush=True)
pending = b""  # input read but not handled yet: lines can come several at once
running = True
while running:
    ready, _, _ = select.select([0, sock], [], [], 10)
    if not ready:
        break
    if sock in ready:
        data, addr = sock.recvfrom(65536)
        print("got", addr[0], addr[1], data.hex(), flush=True)
    if 0 in ready:
        chunk = os.read(0, 4096)
        if not chunk:
            break
        pending += chunk
        while b"\n" in pending:
            raw, pending = pending.split(b"\n", 1)
            line = raw.decode().split()
            if not line or line[0] == "quit":
                running = False
                break
            if line[0] == "send":
                sock.sendto(bytes.fromhex(line[2] if len(line) > 2 else ""), ("127.0.0.1", int(line[1])))
