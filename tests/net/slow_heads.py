"""Clients that send a request head one byte at a time and never finish it,
driven over stdin/stdout; a connection the server closes is opened again.

Argument: the server's port on 127.0.0.1. Commands, one per line:
  open N SOURCES MS  -> "opened N": N connections, spread over the loopback
                        addresses 127.0.0.1 .. 127.0.0.SOURCES; each sends
                        its next head byte every MS ms
  stats              -> "stats OPEN REOPENED": connections open now, and how
                        many were opened again after the server closed one
  quit
"""
import select
import socket
import sys
import time

port = int(sys.argv[1])
HEAD = b"GET /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"y" * 4096

conns = []  # [socket, source, bytes sent, next send time]
interval = 1.0
reopened = 0


def connect(source):
    s = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
    s.setblocking(False)
    return [s, source, 0, time.monotonic()]


def serve(until):
    """Sends due bytes and reopens closed connections until the given time."""
    global reopened
    while True:
        now = time.monotonic()
        for c in conns:
            if c[3] <= now:
                try:
                    c[0].send(HEAD[c[2] % len(HEAD):c[2] % len(HEAD) + 1])
                    c[2] += 1
                except OSError:
                    pass  # a closed one is found by the read below
                c[3] = now + interval
        socks = [c[0] for c in conns]
        wait = max(0.0, min([c[3] for c in conns] + [until]) - time.monotonic())
        readable, _, _ = select.select(socks + [sys.stdin], [], [], wait)
        for c in conns:
            if c[0] not in readable:
                continue
            try:
                gone = not c[0].recv(65536)
            except OSError:
                gone = True
            if gone:
                c[0].close()
                try:
                    c[:] = connect(c[1])
                    reopened += 1
                except OSError:
                    c[3] = time.monotonic() + interval
        if sys.stdin in readable or time.monotonic() >= until:
            return


while True:
    if conns:
        serve(time.monotonic() + 3600)
    line = sys.stdin.readline()
    words = line.split()
    if not words or words[0] == "quit":
        break
    if words[0] == "open":
        n, sources, interval = int(words[1]), int(words[2]), int(words[3]) / 1000.0
        for i in range(n):
            conns.append(connect("127.0.0.%d" % (1 + i % sources)))
        print("opened", n, flush=True)
    elif words[0] == "stats":
        print("stats", len(conns), reopened, flush=True)
