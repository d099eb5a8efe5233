#!/usr/bin/env python3
"""A terminal's object 0x5111 as an independent SDO server (CiA 301) on a
CAN-via-UDP server, written from the frame layouts alone.

Usage: sdo_server.py <node id> <role> [file]

CAN-via-UDP packet (little-endian): type u8, sub-type u8, payload length u16,
payload. COMMAND (3): code, sub, flags, argument count, 4 x u32; a CONNECT (1)
is answered with Timestamp (3, sub 16, [40000, clock, 0, 0]). CAN_MSG (4): per
frame identifier u32, flags u32 (bits 0-7 length, bit 19 a frame from the
server), time stamp u32, 8 data bytes.

SDO (requests on 0x600 + node, answers on 0x580 + node): expedited and
segmented download and upload, aborts with a code.

Roles (the port is printed as "PORT n"; "END" on stdin ends the run):
  store  keeps every line written to 0x5111 sub 0; a read answers
         "!transfer_finished!"; after "!run!" the lines that are no protocol
         line go to file and the server ends
  busy   every read of 0x5111 answers "!busy!"; counts the reads
  abort  every access to 0x5111 is aborted with 0x06020000
  mute   stores the first line written, then answers nothing more
"""
import select
import socket
import struct
import sys
import time

FLAG_RECEIVED = 1 << 19


def packet(ptype, payload):
    return struct.pack("<BBH", ptype, 0, len(payload)) + payload


class Server:
    def __init__(self, node, role, path):
        self.node = node
        self.role = role
        self.path = path
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.peer = None
        self.started = time.monotonic()
        self.lines = []
        self.reads = 0
        self.aborts = 0
        self.download = None  # (index, sub, bytearray, toggle)
        self.upload = None    # (bytes left, toggle)
        self.done = False
        self.stream = bytearray()

    def ticks(self):
        return int((time.monotonic() - self.started) * 40000) & 0xFFFFFFFF

    def send_frame(self, ident, data):
        data = bytes(data) + bytes(8 - len(data))
        record = struct.pack("<III8s", ident, 8 | FLAG_RECEIVED, self.ticks(), data)
        self.sock.sendto(packet(4, record), self.peer)

    def answer(self, data):
        self.send_frame(0x580 + self.node, data)

    def abort(self, index, sub, code):
        self.aborts += 1
        self.answer(struct.pack("<BHBI", 0x80, index, sub, code))

    # ---- SDO ----

    def on_request(self, d):
        if self.role == "mute" and self.lines:
            return
        ccs = d[0] >> 5
        index, sub = struct.unpack_from("<HB", d, 1)
        if ccs == 4:  # abort from the client
            self.download = self.upload = None
            return
        if ccs in (1, 2) and (index, sub) != (0x5111, 0):
            self.abort(index, sub, 0x06020000)
            return
        if self.role == "abort" and ccs in (1, 2):
            self.abort(index, sub, 0x06020000)
            return
        if ccs == 1:  # initiate download
            e, s = d[0] & 2, d[0] & 1
            if e:
                n = 4 - ((d[0] >> 2) & 3) if s else 4
                self.store(bytes(d[4:4 + n]))
            else:
                self.download = bytearray()
                self.toggle = 0
            self.answer(struct.pack("<BHB4x", 0x60, index, sub))
        elif ccs == 0:  # download segment
            if self.download is None:
                return
            t = d[0] & 0x10
            if t != self.toggle:
                self.abort(0x5111, 0, 0x05030000)
                self.download = None
                return
            n = 7 - ((d[0] >> 1) & 7)
            self.download += d[1:1 + n]
            self.answer(bytes([0x20 | t]))
            self.toggle ^= 0x10
            if d[0] & 1:
                data, self.download = bytes(self.download), None
                self.store(data)
        elif ccs == 2:  # initiate upload
            self.reads += 1
            text = b"!busy!" if self.role == "busy" else b"!transfer_finished!"
            if len(text) <= 4:
                self.answer(struct.pack("<BHB", 0x43 | ((4 - len(text)) << 2), index, sub) + text)
            else:
                self.answer(struct.pack("<BHBI", 0x41, index, sub, len(text)))
                self.upload = bytearray(text)
                self.toggle = 0
        elif ccs == 3:  # upload segment
            if self.upload is None:
                return
            t = d[0] & 0x10
            part, self.upload = self.upload[:7], self.upload[7:]
            last = not self.upload
            self.answer(bytes([t | ((7 - len(part)) << 1) | (1 if last else 0)]) + part)
            if last:
                self.upload = None

    def store(self, data):
        # an empty line comes as its terminator alone
        if data == b"\x00":
            data = b""
        line = data.decode("latin-1")
        self.lines.append(line)
        if line == "!run!":
            with open(self.path, "wb") as f:
                for l in self.lines:
                    if not l.startswith("!"):
                        f.write(l.encode("latin-1") + b"\r\n")
            print("LINES %d" % sum(1 for l in self.lines if not l.startswith("!")), flush=True)
            self.done = True

    # ---- CAN-via-UDP ----

    def on_packet(self, ptype, payload, sender):
        if ptype == 3 and len(payload) >= 20:
            code = payload[0]
            if code == 1:
                self.peer = sender
                self.sock.sendto(packet(3, struct.pack("<BBBB4I", 3, 16, 0, 4, 40000, self.ticks(), 0, 0)), sender)
            elif code == 2:
                self.peer = None
        elif ptype == 4 and self.peer == sender:
            for i in range(0, len(payload) - 19, 20):
                ident, flags, _, data = struct.unpack_from("<III8s", payload, i)
                if ident == 0x600 + self.node and (flags & 0xFF) == 8:
                    self.on_request(data)

    def on_datagram(self, data, sender):
        self.stream += data
        while len(self.stream) >= 4:
            ptype, _, length = struct.unpack_from("<BBH", self.stream)
            if len(self.stream) < 4 + length:
                break
            payload = bytes(self.stream[4:4 + length])
            del self.stream[:4 + length]
            self.on_packet(ptype, payload, sender)

    def run(self):
        print("PORT %d" % self.sock.getsockname()[1], flush=True)
        deadline = time.monotonic() + 120
        end_at = None
        while time.monotonic() < deadline:
            if self.done and end_at is None:
                end_at = time.monotonic() + 0.3  # answers still under way
            if end_at is not None and time.monotonic() > end_at:
                break
            r, _, _ = select.select([self.sock, sys.stdin], [], [], 0.05)
            if self.sock in r:
                data, sender = self.sock.recvfrom(65536)
                self.on_datagram(data, sender)
            if sys.stdin in r and sys.stdin.readline().strip() == "END":
                break
        print("READS %d" % self.reads, flush=True)
        print("ABORTS %d" % self.aborts, flush=True)


def main():
    node, role = int(sys.argv[1]), sys.argv[2]
    path = sys.argv[3] if len(sys.argv) > 3 else "/dev/null"
    Server(node, role, path).run()


if __name__ == "__main__":
    main()
