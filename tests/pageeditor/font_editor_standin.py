#!/usr/bin/env python3
"""A stand-in font editor that speaks the companion link of
docs/companion_link.md, written from that page.

As the editor the tool starts: font_editor_standin.py cw=<tool> /cw<tool> <font file>
It binds its socket (number: its process id), announces itself with
"/mywnd=<pid>" and then, by the environment variable FONT_STANDIN_MODE:
  rename  writes a font of 16 x 24 pixels (codes 0x20..0x21) as newname.fnt
          beside the given file, reports '/saved "<that path>"' and "/closed"
          (each waiting for the answer), and ends;
  wait    answers messages until it is killed.

As another process: font_editor_standin.py --send <tool> <text>...
sends the texts one by one from a socket of its own, each waiting for the
answer; exit code 0 when every text was answered.
"""
import os
import socket
import struct
import sys
import time


class Link:
    def __init__(self, tool):
        run = os.environ["XDG_RUNTIME_DIR"]
        self.path = "%s/panelwright-link-%d" % (run, os.getpid())
        self.tool_path = "%s/panelwright-link-%d" % (run, tool)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.path)
        self.seq = 0

    def serve_one(self, timeout):
        """Answers one message; returns ("M", text) or ("A", seq, result), None after timeout."""
        self.sock.settimeout(timeout)
        try:
            data, addr = self.sock.recvfrom(70000)
        except socket.timeout:
            return None
        seq, number = struct.unpack("<Ii", data[4:12])
        if data[0:1] == b"M":
            self.sock.sendto(b"A\0\0\0" + struct.pack("<Ii", seq, 1), addr)
            return ("M", data[12:].decode("utf-8", "replace"))
        return ("A", seq, number)

    def send(self, text):
        self.seq += 1
        self.sock.sendto(b"M\0\0\0" + struct.pack("<Ii", self.seq, 0) + text.encode(), self.tool_path)
        deadline = time.time() + 60
        while time.time() < deadline:
            got = self.serve_one(1.0)
            if got and got[0] == "A" and got[1] == self.seq:
                return got[2]
        return None

    def close(self):
        self.sock.close()
        os.unlink(self.path)


def write_font(path):
    first, last, width, height = 0x20, 0x21, 16, 24
    header = bytes([0, 0, 20, 4, first, last, width, height])
    rows = bytearray()
    for code in range(first, last + 1):
        for y in range(height):
            rows += bytes([code, y])  # two bytes a row of 16 pixels
    with open(path, "wb") as f:
        f.write(header + rows)


def main():
    if sys.argv[1] == "--send":
        link = Link(int(sys.argv[2]))
        answers = [link.send(t) for t in sys.argv[3:]]
        link.close()
        sys.exit(0 if all(a == 1 for a in answers) else 1)
    tool = int(sys.argv[1].split("=", 1)[1])
    font = sys.argv[3]
    link = Link(tool)
    link.send("/mywnd=%d" % os.getpid())
    if os.environ.get("FONT_STANDIN_MODE") == "rename":
        renamed = os.path.join(os.path.dirname(font), "newname.fnt")
        write_font(renamed)
        link.send('/saved "%s"' % renamed)
        link.send("/closed")
        link.close()
        return
    while True:
        link.serve_one(1.0)


if __name__ == "__main__":
    main()
