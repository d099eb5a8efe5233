#!/usr/bin/env python3
"""An independent FILE_TR peer (CAN-via-UDP file transfer), written from the
record layouts with struct, on the packing of cvudp_peer.py.

Usage: filetr_peer.py <other end's port> [<own address>]

Prints "port N" (its own UDP port), then reads one step a line from standard
input and answers each with one line. A step is a word with its arguments
separated by commas:
  put,NAME,SIZE,SEED      WRQ and DATA blocks  -> "put NAME SHA256" or "put NAME error CODE"
  dropack,NAME,SIZE,SEED  a put that sends the last block once more after its
                          ACK, as if that ACK was lost -> "dropack NAME reacked"
  get,NAME                RRQ, then ACKs       -> "get NAME SIZE SHA256" or "get NAME error CODE"
  wrqrq,NAME              WRQRQ, then takes the WRQ that comes back -> as get
  list,MASK               LIST, ACK each entry -> "list NAME:SIZE ... fin CODE" or "list error CODE"
  delete,NAME             DELETE               -> "delete NAME fin CODE" or "delete NAME error CODE TEXT"
  probe,MASK              a LIST that should stay unanswered -> "probe silent" or "probe answered"
  data,NUMBER,SIZE        one DATA block of SIZE zero bytes -> "data NUMBER acked" or "data NUMBER silent"
  receive                 waits for a WRQ and takes the file -> "receive NAME SIZE LENGTH SHA256"
  serve,NAME,SIZE,SEED    waits for a WRQRQ and sends the file with a WRQ -> "serve NAME SHA256"
  count,SECONDS           counts WRQRQs until SECONDS pass without one, ACKs
                          nothing -> "count N NAME LASTERROR"
  hash,PATH               -> "hash SHA256" of a file on disk
Any broken rule of the protocol prints "peer: ..." and ends the peer.
"""
import hashlib
import os
import random
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cvudp_peer import packet  # noqa: E402

RRQ, WRQ, DATA, ACK, ERROR, LIST, DIR_ENTRY, FIN, DELETE, WRQRQ = range(1, 11)


def fail(text):
    print("peer: " + text, flush=True)
    sys.exit(1)


class Link:
    def __init__(self, port, own):
        self.s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.s.bind((own, 0))
        self.other = ("127.0.0.1", port)
        self.pending = b""

    def send(self, payload):
        self.s.sendto(packet(5, payload), self.other)

    def receive(self, timeout=5.0):
        """The next FILE_TR payload (other packet types are skipped); None on silence."""
        self.s.settimeout(timeout)
        while True:
            while len(self.pending) >= 4:
                ptype, _, length = struct.unpack_from("<BBH", self.pending)
                if len(self.pending) < 4 + length:
                    break
                body = self.pending[4:4 + length]
                self.pending = self.pending[4 + length:]
                if ptype == 5:
                    return body
            try:
                data, _ = self.s.recvfrom(4096)
            except socket.timeout:
                return None
            self.pending += data


def request(op, name, size=0):
    """The 100-byte request record."""
    return struct.pack("<HHI6sH80s4s", op, 0, size, b"", 0, name.encode("latin1")[:80], b"")


def code(op, number):
    return struct.pack("<HH", op, number)


def opcode(body):
    return struct.unpack_from("<H", body)[0]


def number(body):
    return struct.unpack_from("<H", body, 2)[0]


def data_of(size, seed):
    return random.Random(int(seed)).randbytes(int(size))


def sha(data):
    return hashlib.sha256(data).hexdigest()


def send_blocks(link, data, drop_last_ack=False):
    """DATA blocks after ACK 0: (None, reacked) when done, else (ERROR code, _)."""
    blocks = [data[i:i + 512] for i in range(0, len(data), 512)]
    if len(data) % 512 == 0:
        blocks.append(b"")  # a last block shorter than 512 ends the file
    reacked = False
    n = 1
    while n <= len(blocks):
        link.send(struct.pack("<HH", DATA, n) + blocks[n - 1])
        while True:
            body = link.receive()
            if body is None:
                fail("no ACK for block %d" % n)
            if opcode(body) == ERROR:
                return number(body), reacked
            if opcode(body) == ACK and number(body) == n:
                break
        if drop_last_ack and n == len(blocks) and not reacked:
            reacked = True
            continue
        n += 1
    return None, reacked


def receive_blocks(link, first=None):
    """DATA blocks from 1 on, each acknowledged: (data, None) or (None, code)."""
    got = bytearray()
    expected = 1
    while True:
        body = first if first is not None else link.receive()
        first = None
        if body is None:
            fail("no DATA block %d" % expected)
        if opcode(body) == ERROR:
            return None, number(body)
        if opcode(body) != DATA or number(body) != expected:
            continue
        chunk = body[4:]
        if len(chunk) > 512:
            fail("DATA of %d bytes" % len(chunk))
        got += chunk
        link.send(code(ACK, expected))
        expected += 1
        if len(chunk) < 512:
            return bytes(got), None


def step_put(link, name, size, seed, drop=False):
    data = data_of(size, seed)
    word = "dropack" if drop else "put"
    link.send(request(WRQ, name, len(data)))
    body = link.receive()
    if body is None:
        fail("no answer to WRQ " + name)
    if opcode(body) == ERROR:
        return "%s %s error %d" % (word, name, number(body))
    if body != code(ACK, 0):
        fail("WRQ answered with %r" % body[:8])
    err, reacked = send_blocks(link, data, drop)
    if err is not None:
        return "%s %s error %d" % (word, name, err)
    if drop:
        return "dropack %s %s" % (name, "reacked" if reacked else "not-reacked")
    return "put %s %s" % (name, sha(data))


def step_get(link, name, op=RRQ):
    word = "get" if op == RRQ else "wrqrq"
    link.send(request(op, name))
    first = None
    if op == WRQRQ:
        body = link.receive()
        if body is None:
            fail("no answer to WRQRQ " + name)
        if opcode(body) == WRQ:
            if len(body) != 100:
                fail("WRQ of %d bytes" % len(body))
            link.send(code(ACK, 0))
        else:
            first = body
    data, err = receive_blocks(link, first)
    if err is not None:
        return "%s %s error %d" % (word, name, err)
    return "%s %s %d %s" % (word, name, len(data), sha(data))


def step_list(link, mask):
    link.send(request(LIST, mask))
    entries = []
    while True:
        body = link.receive()
        if body is None:
            fail("listing stalled")
        op = opcode(body)
        if op == DIR_ENTRY:
            if len(body) != 108:
                fail("DIR_ENTRY of %d bytes" % len(body))
            size, = struct.unpack_from("<I", body, 4)
            name = body[22:102].rstrip(b"\0").decode("latin1")
            entries.append("%s:%d" % (name, size))
            link.send(code(ACK, 0))
        elif op == FIN:
            return "list %s fin %d" % (" ".join(entries), struct.unpack_from("<h", body, 2)[0])
        elif op == ERROR:
            return "list error %d" % number(body)


def step_delete(link, name):
    link.send(request(DELETE, name))
    body = link.receive()
    if body is None:
        fail("no answer to DELETE")
    if opcode(body) == FIN:
        return "delete %s fin %d" % (name, number(body))
    if opcode(body) != ERROR or len(body) != 48:
        fail("DELETE answered with %r" % body[:8])
    text = body[4:44].rstrip(b"\0").decode("latin1")
    return "delete %s error %d %s" % (name, number(body), text)


def step_probe(link, mask):
    link.send(request(LIST, mask))
    return "probe " + ("silent" if link.receive(1.0) is None else "answered")


def step_data(link, n, size):
    link.send(struct.pack("<HH", DATA, int(n)) + bytes(int(size)))
    body = link.receive(1.0)
    acked = body is not None and body == code(ACK, int(n))
    return "data %s %s" % (n, "acked" if acked else "silent")


def step_receive(link):
    body = link.receive(10.0)
    while body is not None and opcode(body) != WRQ:
        body = link.receive(10.0)
    if body is None:
        fail("no WRQ came")
    size, = struct.unpack_from("<I", body, 4)
    name = body[16:96].rstrip(b"\0").decode("latin1")
    link.send(code(ACK, 0))
    data, err = receive_blocks(link)
    if err is not None:
        return "receive %s error %d" % (name, err)
    return "receive %s %d %d %s" % (name, size, len(data), sha(data))


def step_serve(link, name, size, seed):
    body = link.receive(10.0)
    while body is not None and opcode(body) != WRQRQ:
        body = link.receive(10.0)
    if body is None:
        fail("no WRQRQ came")
    asked = body[16:96].rstrip(b"\0").decode("latin1")
    if asked != name:
        fail("WRQRQ for %r" % asked)
    data = data_of(size, seed)
    link.send(request(WRQ, name, len(data)))
    body = link.receive()
    if body is None or body != code(ACK, 0):
        fail("WRQ answered with %r" % (body or b"")[:8])
    err, _ = send_blocks(link, data)
    if err is not None:
        return "serve %s error %d" % (name, err)
    return "serve %s %s" % (name, sha(data))


def step_count(link, seconds):
    count, name, error = 0, "", -1
    while True:
        body = link.receive(float(seconds))
        if body is None:
            break
        if opcode(body) == WRQRQ:
            count += 1
            name = body[16:96].rstrip(b"\0").decode("latin1")
        elif opcode(body) == ERROR:
            error = number(body)
    return "count %d %s %d" % (count, name, error)


def step_hash(path):
    with open(path, "rb") as f:
        return "hash " + sha(f.read())


def main():
    own = sys.argv[2] if len(sys.argv) > 2 else "127.0.0.1"
    link = Link(int(sys.argv[1]), own)
    print("port %d" % link.s.getsockname()[1], flush=True)
    for line in sys.stdin:
        words = line.strip().split(",")
        kind, args = words[0], words[1:]
        if kind == "put":
            answer = step_put(link, *args)
        elif kind == "dropack":
            answer = step_put(link, *args, drop=True)
        elif kind == "get":
            answer = step_get(link, args[0])
        elif kind == "wrqrq":
            answer = step_get(link, args[0], WRQRQ)
        elif kind == "list":
            answer = step_list(link, args[0])
        elif kind == "delete":
            answer = step_delete(link, args[0])
        elif kind == "probe":
            answer = step_probe(link, args[0])
        elif kind == "data":
            answer = step_data(link, *args)
        elif kind == "receive":
            answer = step_receive(link)
        elif kind == "serve":
            answer = step_serve(link, *args)
        elif kind == "count":
            answer = step_count(link, args[0])
        elif kind == "hash":
            answer = step_hash(args[0])
        else:
            fail("unknown step " + kind)
        print(answer, flush=True)


if __name__ == "__main__":
    main()
