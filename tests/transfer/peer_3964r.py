#!/usr/bin/env python3
"""An independent 3964R peer on a serial device, written from the frame layout.

3964R: the sender's STX (0x02) is answered with DLE (0x10); then the data with
every DLE doubled, DLE ETX (0x03) and the block check character, the
exclusive-or of every byte sent after STX (doubled DLEs, DLE and ETX included).
The receiver answers DLE when the check matches, else NAK (0x15). When both
ends send STX at once, the low-priority end answers the other's STX and sends
its own frame afterwards. One frame carries one protocol line.

Usage: peer_3964r.py <device> <role> [file]

Roles (exit code 0 when every check held; results on stdout):
  a_dle      expects the frame "A"+DLE as 02 .. 41 10 10 10 03 52
  bad_bcc    a frame with a wrong check character is answered NAK; the same
             frame sent right is answered, as a terminal would
  one_byte   a one-byte frame is acknowledged; the link goes on
  both_stx   answers the other's STX with its own; the other end must yield
  stx_first  sends its STX at once and its frame after the DLE; then takes
             the other end's two frames
  silence    answers nothing; counts the STX bytes until "END <n>" on stdin,
             n the bytes the other end wrote, the last of them maybe still
             on their way
  late_dle   answers the first STX only when stdin says "DLE" (the test says
             so just after the other end's acknowledge time-out); a receiver
             then: what follows within its character delay of 1 s is the
             frame ("FRAME <hex>", or "BAD <hex>" after a wrong check), else
             it prints "IDLE" and takes the next frame
  terminal   answers the identity queries, collects the program (or font) lines into
             file, answers "!finish_transfer!" with "!transfer_finished!",
             ends after "!run!"
  silent     acknowledges frames but answers no line; prints them after "END"
  tool       asks "!protocol_info!" and "!set_baudrate_576", then sends the
             lines of file as a program and finishes the transfer
  sender     a terminal that is read: after "!send_program!" it sends the
             lines of file and "!transfer_finished!"; prints "RUN" for the
             tool's "!run!" or "STOPPED" for its "!stop!"
  boot       a terminal in its boot loader: answers the firmware queries,
             "!receive_firmware!" with "!ready_for_firmware!", writes the
             firmware frames ('H', 'D', ...) one after the other into file,
             answers "!finish_transfer!", prints "FRAMES <n>" after "!run!"
"""
import select
import sys
import time

import serial

STX, ETX, DLE, NAK = 0x02, 0x03, 0x10, 0x15


def fail(text):
    print("peer: " + text, flush=True)
    sys.exit(1)


class Link:
    def __init__(self, device, high_priority):
        self.port = serial.Serial(device, 115200, timeout=0)
        self.high = high_priority
        self.pending = bytearray()

    def byte(self, timeout):
        """The next received byte, or None after timeout seconds."""
        end = time.monotonic() + timeout
        while not self.pending:
            left = end - time.monotonic()
            if left <= 0:
                return None
            r, _, _ = select.select([self.port.fileno()], [], [], left)
            if r:
                self.pending += self.port.read(4096)
        return self.pending.pop(0)

    def put(self, data):
        self.port.write(bytes(data))
        self.port.flush()

    def receive_after_stx(self, bcc_ok=True):
        """The frame whose STX was read: its data, or None after a bad check."""
        self.put([DLE])
        data = bytearray()
        bcc = 0
        while True:
            c = self.byte(5)
            if c is None:
                fail("frame incomplete after %r" % bytes(data))
            bcc ^= c
            if c == DLE:
                c2 = self.byte(5)
                bcc ^= c2
                if c2 == DLE:
                    data.append(DLE)
                elif c2 == ETX:
                    break
                else:
                    fail("DLE followed by %02x" % c2)
            else:
                data.append(c)
        check = self.byte(5)
        if check != bcc:
            self.put([NAK])
            return None
        self.put([DLE])
        return bytes(data)

    def frame_after_dle(self, char_delay):
        """The frame after this end's DLE as (data, check ok), None when no
        byte came within the character delay."""
        data = bytearray()
        bcc = 0
        while True:
            c = self.byte(char_delay)
            if c is None:
                if data:
                    fail("frame incomplete after %r" % bytes(data))
                return None
            bcc ^= c
            if c == DLE:
                c2 = self.byte(5)
                if c2 is None:
                    fail("frame ends after DLE")
                bcc ^= c2
                if c2 == ETX:
                    break
                data.append(c2)
            else:
                data.append(c)
        check = self.byte(5)
        self.put([DLE] if check == bcc else [NAK])
        return bytes(data), check == bcc

    def receive(self, timeout=30):
        c = self.byte(timeout)
        if c is None:
            return None
        if c != STX:
            fail("expected STX, got %02x" % c)
        return self.receive_after_stx()

    @staticmethod
    def body(data):
        out = bytearray()
        for b in data:
            out.append(b)
            if b == DLE:
                out.append(DLE)
        out += bytes([DLE, ETX])
        bcc = 0
        for b in out:
            bcc ^= b
        return out, bcc

    def send(self, data, wrong_check=False):
        """Sends one frame; True when the receiver acknowledged it."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        for _ in range(6):
            self.put([STX])
            c = self.byte(5)
            while c == STX and self.high:
                c = self.byte(5)  # the other end yields: its DLE follows
            if c == STX and not self.high:
                # both started: the other end goes first
                line = self.receive_after_stx()
                self.on_conflict_line(line)
                if line == b"!stop!":
                    return False  # the other end ended the transfer
                continue
            if c != DLE:
                fail("no DLE after STX (%r)" % c)
            out, bcc = self.body(data)
            self.put(out + bytes([bcc ^ 0xFF if wrong_check else bcc]))
            # The terminal under test runs sanitized and maybe on a loaded
            # machine: its answer is waited for far beyond its usual time.
            answer = self.byte(30)
            if answer == DLE:
                return True
            if answer == NAK:
                return False
            fail("frame answered with %r" % answer)
        fail("frame never accepted")

    def on_conflict_line(self, line):
        self.conflict_lines = getattr(self, "conflict_lines", []) + [line]


def stdin_says_end(timeout):
    r, _, _ = select.select([sys.stdin], [], [], timeout)
    return bool(r) and sys.stdin.readline().strip() == "END"


TERMINAL_ANSWERS = {
    b"!comp_date!": b"!comp_date!=Jan 01 2024 V1.1.3-0001",
    b"!hardware_name!": b"!hardware_name!=PYTERM",
    b"!software_name!": b"!software_name!=XUTV1",
    b"!software_art_nr!": b"!software_art_nr!=11221",
    b"!software_step!": b"!software_step!=15",
    b"!receive_program!": b"!ready!",
    b"!receive_fonts!": b"!ready!",
    b"!finish_transfer!": b"!transfer_finished!",
}


BOOT_ANSWERS = {
    b"!software_art_nr!": b"!software_art_nr!=11221",
    b"!comp_date!": b"!comp_date!=Jan 22 2020 V1.1.3-0001",
    b"!call_boot!": b"!bootloader_active!",
    b"!hardware_name!": b"!hardware_name!=PYTERM",
    b"!software_name!": b"!software_name!=BOOTLOADER",
    b"!protocol_info!": b"!protocol_info!:bs=3216,bd=(96,192,384)",
    b"!receive_firmware!": b"!ready_for_firmware!",
    b"!finish_transfer!": b"!transfer_finished!",
}


def role_boot(link, path):
    frames = bytearray()
    count = 0
    while True:
        line = link.receive(60)
        if line is None:
            fail("the tool went silent")
        if line == b"!run!":
            break
        if line in BOOT_ANSWERS:
            link.send(BOOT_ANSWERS[line])
        elif line[:2] == b"HD":
            frames += line
            count += 1
        else:
            fail("unexpected line %r" % line[:40])
    with open(path, "wb") as f:
        f.write(frames)
    print("FRAMES %d" % count, flush=True)


def role_terminal(link, path):
    lines = []
    while True:
        line = link.receive(60)
        if line is None:
            fail("the tool went silent")
        if line == b"!run!":
            break
        if line in TERMINAL_ANSWERS:
            link.send(TERMINAL_ANSWERS[line])
        elif not line.startswith(b"!"):
            lines.append(line)
    with open(path, "wb") as f:
        for line in lines:
            f.write(line + b"\r\n")
    print("LINES %d" % len(lines), flush=True)


def role_silent(link):
    seen = []
    while not stdin_says_end(0):
        c = link.byte(0.05)
        if c is None:
            continue
        if c != STX:
            fail("expected STX, got %02x" % c)
        seen.append(link.receive_after_stx())
    for line in seen:
        print("LINE " + line.decode("latin-1"), flush=True)


def expect_line(link, wanted):
    line = link.receive(30)
    if line != wanted:
        fail("expected %r, got %r" % (wanted, line))


def step_then_two(link, ack_wait, receive_wait):
    """Sends our frame, wants its DLE, prints the next two frames received."""
    out, bcc = link.body(b"!software_step!")
    link.put(out + bytes([bcc]))
    if link.byte(ack_wait) != DLE:
        fail("our frame not acknowledged")
    first = link.receive(receive_wait)
    second = link.receive(receive_wait)
    print("THEN %s %s" % (first.decode(), second.decode()), flush=True)


def role_tool(link, path):
    link.send("!protocol_info!")
    expect_line(link, b"!protocol_info!:bs=3216,bd=(96,192,384)")
    link.send("!set_baudrate_576")
    expect_line(link, b"!baudrate_not_ok!")
    link.send("!receive_program!")
    expect_line(link, b"!ready!")
    with open(path, "rb") as f:
        for raw in f.read().split(b"\r\n")[:-1]:
            if not link.send(raw):
                fail("line refused")
    link.send("!finish_transfer!")
    expect_line(link, b"!transfer_finished!")
    link.send("!run!")
    print("SENT", flush=True)


def role_sender(link, path):
    line = link.receive(30)
    if line != b"!send_program!":
        fail("expected !send_program!, got %r" % line)
    link.send("!ready!")
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")[:-1]
    for raw in lines + [b"!transfer_finished!"]:
        if link.pending or select.select([link.port.fileno()], [], [], 0)[0]:
            link.on_conflict_line(link.receive(5))
        if b"!stop!" in getattr(link, "conflict_lines", []) or not link.send(raw):
            print("STOPPED", flush=True)
            while link.receive(1) is not None:
                pass
            return
    answer = link.receive(30)
    print("RUN" if answer == b"!run!" else "STOPPED" if answer == b"!stop!" else "GOT %r" % answer, flush=True)
    while link.receive(1) is not None:  # what the tool still sends is acknowledged
        pass


def main():
    device, role = sys.argv[1], sys.argv[2]
    path = sys.argv[3] if len(sys.argv) > 3 else None
    high = role in ("tool", "both_stx", "stx_first", "bad_bcc", "one_byte", "sender")
    link = Link(device, high)
    print("READY", flush=True)
    if role == "a_dle":
        if link.byte(10) != STX:
            fail("no STX")
        link.put([DLE])
        got = bytes(link.byte(5) for _ in range(6))
        link.put([DLE])
        if got != bytes([0x41, 0x10, 0x10, 0x10, 0x03, 0x52]):
            fail("frame bytes %s" % got.hex())
        print("FRAME " + got.hex(), flush=True)
    elif role == "bad_bcc":
        if link.send("!comp_date!", wrong_check=True):
            fail("a wrong check character was acknowledged")
        if not link.send("!comp_date!"):
            fail("the right frame was refused")
        expect_line(link, b"!comp_date!=Jan 22 2020 V1.1.3-0001")
        print("NAK then answer", flush=True)
    elif role == "one_byte":
        if not link.send("X"):
            fail("one-byte frame refused")
        if not link.send("!software_step!"):
            fail("frame after it refused")
        expect_line(link, b"!software_step!=15")
        print("ACK then answer", flush=True)
    elif role == "both_stx":
        if link.byte(10) != STX:
            fail("no STX")
        # our STX crosses the other's: it must answer ours
        link.put([STX])
        if link.byte(5) != DLE:
            fail("the low-priority end did not yield")
        step_then_two(link, 5, 10)
    elif role == "stx_first":
        link.put([STX])
        c = link.byte(30)
        if c != DLE:
            fail("no DLE for our STX (%r)" % c)
        step_then_two(link, 30, 30)
    elif role == "silence":
        count = 0
        written = None
        while written is None:
            if select.select([sys.stdin], [], [], 0)[0]:
                words = sys.stdin.readline().split()
                if words[:1] == ["END"]:
                    written = int(words[1])
            c = link.byte(0.05)
            if c == STX:
                count += 1
            elif c is not None:
                fail("unexpected byte %02x" % c)
        # What the other end wrote before the test said END may still be on
        # its way on a loaded machine.
        while count < written:
            c = link.byte(30)
            if c is None:
                break
            if c != STX:
                fail("unexpected byte %02x" % c)
            count += 1
        print("STX %d" % count, flush=True)
    elif role == "late_dle":
        if link.byte(10) != STX:
            fail("no STX")
        print("STX", flush=True)
        if sys.stdin.readline().strip() != "DLE":
            fail("no DLE asked for")
        link.put([DLE])
        got = link.frame_after_dle(1.0)
        if got is None:
            print("IDLE", flush=True)
            line = link.receive(30)
            if line is None:
                fail("no frame after the quiet line")
            got = (line, True)
        print("%s %s" % ("FRAME" if got[1] else "BAD", got[0].hex()), flush=True)
    elif role == "terminal":
        role_terminal(link, path)
    elif role == "silent":
        role_silent(link)
    elif role == "tool":
        role_tool(link, path)
    elif role == "sender":
        role_sender(link, path)
    elif role == "boot":
        role_boot(link, path)
    else:
        fail("unknown role " + role)


if __name__ == "__main__":
    main()
