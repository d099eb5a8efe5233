"""Raw TCP clients of the web server, driven over stdin/stdout.

Argument: the server's port on 127.0.0.1. Commands, one per line; each answers
with one line:
  connect ID [small]    -> "ok ID"           (small: a 4 KB receive buffer)
  send ID HEX           -> "ok ID"           (sendall)
  read ID MS            -> "data ID STATE HEX": what arrived until the server
                           closed ("eof"), reset ("reset") or MS ms passed with
                           nothing new ("open")
  quit
"""
import select
import socket
import sys

port = int(sys.argv[1])
conns = {}


def read(sock, ms):
    got = bytearray()
    while True:
        ready, _, _ = select.select([sock], [], [], ms / 1000.0)
        if not ready:
            return "open", got
        try:
            chunk = sock.recv(65536)
        except ConnectionResetError:
            return "reset", got
        if not chunk:
            return "eof", got
        got += chunk


for line in sys.stdin:
    words = line.split()
    if not words or words[0] == "quit":
        break
    cmd, cid = words[0], words[1]
    if cmd == "connect":
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if len(words) > 2 and words[2] == "small":
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(("127.0.0.1", port))
        conns[cid] = s
        print("ok", cid, flush=True)
    elif cmd == "send":
        conns[cid].sendall(bytes.fromhex(words[2]))
        print("ok", cid, flush=True)
    elif cmd == "read":
        state, data = read(conns[cid], int(words[2]))
        print("data", cid, state, data.hex(), flush=True)
