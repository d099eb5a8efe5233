"""Raw TCP clients of the web server, driven over stdin/stdout.

Argument: the server's port on 127.0.0.1. Commands, one per line; each answers
with one line:
  connect ID [small]    -> "ok ID"           (small: a 4 KB receive buffer)
  send ID HEX           -> "ok ID"           (sendall)
  read ID MS            -> "data ID STATE HEX": what arrived until the server
                           closed ("eof"), reset ("reset") or MS ms passed with
                           nothing new ("open")
  take ID N MS          -> "took ID COUNT": reads until N bytes came, the server
                           closed or MS ms passed with nothing new
  reset ID [HEX]        -> "ok ID": sends HEX if given, then closes with a reset
                           (unread bytes dropped)
  close ID [HEX]        -> "ok ID": sends HEX if given, then closes normally
  quit
"""
import select
import socket
import struct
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
    elif cmd == "take":
        want, ms, got = int(words[2]), int(words[3]), 0
        while got < want:
            ready, _, _ = select.select([conns[cid]], [], [], ms / 1000.0)
            if not ready:
                break
            try:
                chunk = conns[cid].recv(want - got)
            except ConnectionResetError:
                break
            if not chunk:
                break
            got += len(chunk)
        print("took", cid, got, flush=True)
    elif cmd in ("reset", "close"):
        if len(words) > 2:
            conns[cid].sendall(bytes.fromhex(words[2]))
        if cmd == "reset":
            conns[cid].setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conns.pop(cid).close()
        print("ok", cid, flush=True)
    elif cmd == "read":
        state, data = read(conns[cid], int(words[2]))
        print("data", cid, state, data.hex(), flush=True)
