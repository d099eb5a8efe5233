#!/usr/bin/env python3
"""A device on the DHCP ports, driven over stdin/stdout, run on the device's
side of a namespace pair. Argument: the tool's address (the server expected).

Commands, one per line, each answered with one line:
  discover MAC [KIND]   sends a request to 255.255.255.255:67 from port 68;
                        KIND: discover (default), request, bootp, truncated,
                        noend  -> "sent XID"
  expect MS             the first reply from the tool within MS ms, checked
                        byte by byte against the offer the tool must make for
                        the last request -> "offer ok", "offer bad N: ..." or "none"
  offer MAC YIADDR      as another DHCP server: an offer to 255.255.255.255:68
                        -> "sent"
  raw PORT HEX          a datagram of those bytes to the tool's address -> "sent"
  quit
"""
import random
import select
import socket
import struct
import sys

TOOL = sys.argv[1]
COOKIE = bytes([0x63, 0x82, 0x53, 0x63])

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
sock.bind(('0.0.0.0', 68))
last = {'xid': 0, 'mac': b''}


def mac_bytes(text):
    return bytes(int(x, 16) for x in text.split(':'))


def request(op, xid, mac, yiaddr=b'\0' * 4, options=b''):
    head = struct.pack('!BBBBIHH4s4s4s4s', op, 1, 6, 0, xid, 0, 0x8000, b'\0' * 4, yiaddr, b'\0' * 4, b'\0' * 4)
    return head + mac + b'\0' * 10 + b'\0' * 64 + b'\0' * 128 + options


def expected_offer(xid, mac):
    own = socket.inet_aton(TOOL)
    offered = own[:3] + bytes([own[3] ^ 0xAA])
    out = bytearray(250)
    out[0:4] = bytes([2, 1, 6, 0])
    out[4:8] = struct.pack('!I', xid)
    out[16:20] = offered
    out[20:24] = own
    out[28:34] = mac
    out[44:44 + 11] = b'Panelwright'
    out[236:240] = COOKIE
    out[240:250] = bytes([53, 1, 2, 1, 4, 255, 255, 255, 0, 255])
    return bytes(out)


def answer(line):
    words = line.split()
    cmd = words[0]
    if cmd == 'discover':
        mac = mac_bytes(words[1])
        kind = words[2] if len(words) > 2 else 'discover'
        xid = random.getrandbits(32)
        options = {
            'discover': COOKIE + bytes([53, 1, 1, 61, 7, 1]) + mac + bytes([255]),
            'request': COOKIE + bytes([53, 1, 3, 255]),
            'bootp': b'\0' * 64,
            'truncated': COOKIE + bytes([53, 1, 1, 12, 40]) + b'host',
            'noend': COOKIE + bytes([53, 1, 1]),
        }[kind]
        last['xid'], last['mac'] = xid, mac
        sock.sendto(request(1, xid, mac, options=options), ('255.255.255.255', 67))
        return 'sent %08x' % xid
    if cmd == 'expect':
        deadline = int(words[1]) / 1000.0
        while True:
            ready, _, _ = select.select([sock], [], [], deadline)
            if not ready:
                return 'none'
            data, sender = sock.recvfrom(2048)
            if sender[0] != TOOL:
                continue  # our own broadcasts come back too
            want = expected_offer(last['xid'], last['mac'])
            if data == want:
                return 'offer ok'
            if len(data) != len(want):
                return 'offer bad length %d' % len(data)
            i = next(i for i in range(len(want)) if data[i] != want[i])
            return 'offer bad %d: %s' % (i, data[i:i + 8].hex())
    if cmd == 'offer':
        mac = mac_bytes(words[1])
        options = COOKIE + bytes([53, 1, 2, 255])
        sock.sendto(request(2, last['xid'], mac, socket.inet_aton(words[2]), options), ('255.255.255.255', 68))
        return 'sent'
    if cmd == 'raw':
        sock.sendto(bytes.fromhex(words[2]), (TOOL, int(words[1])))
        return 'sent'
    return 'unknown'


print('ready', flush=True)
for line in sys.stdin:
    if not line.strip() or line.strip() == 'quit':
        break
    print(answer(line), flush=True)
