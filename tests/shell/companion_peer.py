#!/usr/bin/env python3
"""A companion program of the link layout of docs/companion_link.md, written
from that page. Started by the tool with "cw=<tool>" and then: a report file,
and the texts to send after the handshake, each one argument.

It binds its socket (its number: its process id), announces itself with
"/mywnd=<pid>", waits for the tool's "/mywnd=", sends the texts one by one
(each waiting for the answer) and then answers messages until "/quit".
The report (JSON): argv, the open descriptors at start, the texts received,
the answers to the sent texts.
"""
import json
import os
import socket
import struct
import sys
import time


def open_fds():
    fds = []
    for fd in range(0, 1024):
        try:
            os.fstat(fd)
            fds.append(fd)
        except OSError:
            pass
    return fds


def main():
    fds = open_fds()
    argv = sys.argv[:]
    tool = int(argv[1].split("=", 1)[1])
    report_path = argv[2]
    texts = argv[3:]
    run = os.environ["XDG_RUNTIME_DIR"]
    me = os.getpid()
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind("%s/panelwright-link-%d" % (run, me))
    tool_path = "%s/panelwright-link-%d" % (run, tool)
    received, answers = [], []
    seq = [100]
    deadline = time.time() + 120

    def serve_one(timeout):
        sock.settimeout(timeout)
        try:
            data, addr = sock.recvfrom(70000)
        except socket.timeout:
            return None
        kind, s, number = data[0:1], struct.unpack("<I", data[4:8])[0], struct.unpack("<i", data[8:12])[0]
        if kind == b"M":
            text = data[12:].decode("utf-8", "replace")
            received.append(text)
            sock.sendto(b"A\0\0\0" + struct.pack("<Ii", s, 1), addr)
            return ("M", text)
        return ("A", s, number)

    def send(text):
        seq[0] += 1
        sock.sendto(b"M\0\0\0" + struct.pack("<Ii", seq[0], 0) + text.encode(), tool_path)
        while time.time() < deadline:
            got = serve_one(1.0)
            if got and got[0] == "A" and got[1] == seq[0]:
                return got[2]
        return None

    answers.append(send("/mywnd=%d" % me))
    while time.time() < deadline and not any(t.startswith("/mywnd=") for t in received):
        serve_one(1.0)
    for t in texts:
        answers.append(send(t))
    while time.time() < deadline and "/quit" not in received:
        serve_one(1.0)
    sock.close()
    os.unlink("%s/panelwright-link-%d" % (run, me))
    tmp = report_path + ".tmp"
    with open(tmp, "w") as f:
        json.dump({"argv": argv, "fds": fds, "received": received, "answers": answers}, f)
    os.rename(tmp, report_path)


if __name__ == "__main__":
    main()
