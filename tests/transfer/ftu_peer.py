#!/usr/bin/env python3
"""Independent peers of the file-transfer tests. The peers on a pty print
"ready" once their ends are open and raw (tty.setraw discards pending input).

crc HEX...            CRC-16/XMODEM (binascii.crc_hqx) of each hex string
proxy A B             relays bytes between the pty A (our end) and B (lrzsz)
                      and drops the first ACK that B sends after a data block
hostile PTY FOLDER    sends hostile names and commands to the engine on PTY
silent PTY            answers nothing; reports the wake-up bytes and the
                      framed connect line that follow a stalled listing
send PTY LINE...      sends each line with CR LF, then reports what came back
remote PTY            a terminal asked for remote control: checks the framed
                      request, answers it in pieces, waits for an ACK and for
                      the keys "hi", sends 9000 bytes of output and reports
                      the keys it received
screen PTY [late|twice]
                      a terminal asked for remote control that shows a VT100
                      screen once the keys "hi" came, then reports the key
                      bytes it received up to ESC 254 three times; "late"
                      answers only once the tool asked again, "twice" also
                      answers that second request, after the screen
"""
import binascii
import os
import re
import select
import sys
import termios
import time
import tty


def open_raw(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


def crc(args):
    for text in args:
        print("%04X" % binascii.crc_hqx(bytes.fromhex(text), 0))


def proxy(ours, theirs):
    """Relays until both sides are quiet for 5 s once the sender has spoken
    (60 s before: a loaded machine may start it late); drops the receiver's
    first ACK that follows a complete data block (numbered 1 or higher)."""
    a, b = open_raw(ours), open_raw(theirs)
    print("ready", flush=True)
    dropped = False
    seen_data_block = False
    heard_sender = False
    last = time.time()
    while time.time() - last < (5 if heard_sender else 60):
        ready, _, _ = select.select([a, b], [], [], 0.2)
        for fd in ready:
            data = os.read(fd, 4096)
            if not data:
                continue
            last = time.time()
            if fd == b:
                # The sender (lrzsz) talks on b: note when a data block went out.
                heard_sender = True
                if not seen_data_block and (b"\x02\x01\xfe" in data or b"\x01\x01\xfe" in data):
                    seen_data_block = True
                os.write(a, data)
            else:
                if seen_data_block and not dropped and b"\x06" in data:
                    i = data.index(b"\x06")
                    data = data[:i] + data[i + 1:]
                    dropped = True
                    print("dropped", flush=True)
                os.write(b, data)
    print("done dropped=%d" % int(dropped), flush=True)


def read_for(fd, seconds):
    out = b""
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            out += os.read(fd, 4096)
    return out


def read_until(fd, done, seconds):
    """Reads until done(what was read) holds, at most seconds."""
    out = b""
    end = time.time() + seconds
    while not done(out) and time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            out += os.read(fd, 4096)
    return out


def block0(name):
    data = name.encode() + b"\0" + b"5"
    data = data.ljust(128, b"\0")
    c = binascii.crc_hqx(data, 0)
    return b"\x01\x00\xff" + data + bytes([c >> 8, c & 0xFF])


def hostile(path):
    """Every answer is printed as one line of repr() for the test to check;
    each read ends on the answer it waits for (or after 10 s), not on time."""
    fd = open_raw(path)

    def error_line(out):
        return re.search(rb"Error \(code -?\d+\)\.\r\n", out) is not None

    for name in ["../x", "/tmp/x", "a/../../x", "C:\\x"]:
        os.write(fd, b"ymodem rx " + name.encode() + b"\r")
        print("rx", name, repr(read_until(fd, error_line, 10)), flush=True)
        os.write(fd, b"ymodem tx " + name.encode() + b"\r")
        print("tx", name, repr(read_until(fd, error_line, 10)), flush=True)
    for command in ["list ../*", "delete /etc/*", "list /etc/*", "delete ..\\*"]:
        os.write(fd, command.encode() + b"\r")
        print("cmd", command, repr(read_until(fd, error_line, 10)), flush=True)
    # Block 0 names to a receiver that takes its name from the block.
    for name in ["../x", "/tmp/x", "a/../../x", "C:\\x"]:
        os.write(fd, b"quit\rymodem\r")
        read_until(fd, lambda out: b"connected ymodem.\r\n" in out, 10)
        os.write(fd, block0(name))
        print("block0", name, repr(read_until(fd, lambda out: b"\x18\x18\x18" in out, 10)), flush=True)
    os.write(fd, b"quit\r")
    read_for(fd, 0.2)


def silent(path):
    """Prints one line per wake-up element ("U" or "block 512") with the
    milliseconds since the previous one, then the framed line."""
    fd = open_raw(path)
    print("ready", flush=True)
    start = time.time()
    pending = b""
    previous = None
    line = b""
    while time.time() - start < 60:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        data = os.read(fd, 4096)
        now = time.time()
        for i, byte in enumerate(data):
            if previous is None and byte not in (0x55, 0x01):
                continue  # the listing request before the stall
            if line or byte == ord("x"):
                line += bytes([byte])
                if line.endswith(b"\r\n"):
                    print("line", line[:-2].decode("ascii", "replace"), flush=True)
                    return
                continue
            if byte == 0x55 or (byte == 0x01 and not pending):
                gap = -1 if previous is None else int((now - previous) * 1000)
                previous = now
                if byte == 0x55:
                    print("U", gap, flush=True)
                else:
                    pending = b"\x01"
                    print("block", gap, flush=True)
            elif byte == 0x01:
                pending += b"\x01"
                if len(pending) == 512:
                    pending = b""
            else:
                print("other %02X" % byte, flush=True)
    print("timeout", flush=True)


def framed_proof_ok(line):
    """The letters of a framed line follow the receiver's generator: a 32-bit
    Galois shift register (mask 0x80200003), letter 'a' + top byte % 23."""
    value = int(line[2:10], 16)
    for letter in line[10:250]:
        out = value & 1
        value >>= 1
        if out:
            value ^= 0x80200003
        if letter != chr(ord("a") + (value >> 24) % 23):
            return False
    return True


def remote(path):
    fd = open_raw(path)
    print("ready", flush=True)
    data = b""
    end = time.time() + 20
    while b"!remote_keyboard!\r\n" not in data and time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            data += os.read(fd, 4096)
    start = data.find(b"xx")
    line = data[start:data.find(b"\r\n", start)].decode("ascii", "replace")
    print("line", line, flush=True)
    print("proof", "ok" if framed_proof_ok(line) else "bad", flush=True)
    answer = b"!remote_keyboard!:VT100,Korvo\r\n"
    received = b""

    def acks(data):
        return sum(1 for b in data if 0x10 <= b <= 0x1F)

    def keys(data):
        return bytes(b for b in data if not 0x10 <= b <= 0x1F)

    for i in range(0, len(answer), 4):
        os.write(fd, answer[i:i + 4])
        received += read_for(fd, 0.03)
    # Limits far above the usual milliseconds: the machine may be busy.
    received += read_until(fd, lambda d: acks(received + d) > 0, 60)
    print("acks", acks(received), flush=True)
    # The keys come once the tool shows the remote terminal; then its output.
    received += read_until(fd, lambda d: b"hi" in keys(received + d), 60)
    output = bytes(ord("0") + i % 10 for i in range(9000))
    os.write(fd, output)
    received += read_for(fd, 0.5)
    print("keys", keys(received).decode("ascii", "replace"), flush=True)


# What the terminal of "screen" shows: a cleared screen, a title, and at row 5,
# column 10 a green-on-blue word and a yellow one.
SCREEN = (b"\x1bE" + b"Remote menu" + b"\x1bY" + bytes([32 + 5, 32 + 10]) + b"\x1b[32;44mALERT\x1b[0m"
          + b"\x1bb6OK")


def screen(path, how=""):
    fd = open_raw(path)
    print("ready", flush=True)
    request = b"!remote_keyboard!\r\n"
    wanted = 2 if how in ("late", "twice") else 1
    asked = read_until(fd, lambda d: d.count(request) >= wanted, 60)
    print("requests", asked.count(request), flush=True)
    answer = b"!remote_keyboard!:VT100,Korvo\r\n"
    if how:
        answer = b"\r\n" + answer  # as a real terminal answers
    os.write(fd, answer)

    def after_requests(data):
        """The keys: what follows a repeated request, from the first "hi" on
        (the acknowledges of the answer all come before them)."""
        request = b"!remote_keyboard!\r\n"
        start = data.rfind(request)
        data = data[start + len(request):] if start >= 0 else data
        return data[data.find(b"hi"):] if b"hi" in data else b""

    received = read_until(fd, lambda d: after_requests(d), 60)
    os.write(fd, SCREEN)
    if how == "twice":
        os.write(fd, answer)
    end = b"\x1b\xfe" * 3
    received += read_until(fd, lambda d: end in after_requests(received + d), 60)
    keys = after_requests(received)
    print("keys", " ".join(str(b) for b in keys), flush=True)


def send(path, lines):
    fd = open_raw(path)
    print("ready", flush=True)
    read_for(fd, 0.3)
    for text in lines:
        os.write(fd, text.encode() + b"\r\n")
        print("answer", repr(read_for(fd, 1.0)), flush=True)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "crc":
        crc(sys.argv[2:])
    elif mode == "proxy":
        proxy(sys.argv[2], sys.argv[3])
    elif mode == "hostile":
        hostile(sys.argv[2])
    elif mode == "silent":
        silent(sys.argv[2])
    elif mode == "remote":
        remote(sys.argv[2])
    elif mode == "screen":
        screen(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    elif mode == "send":
        send(sys.argv[2], sys.argv[3:])
