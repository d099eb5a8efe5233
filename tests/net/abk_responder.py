#!/usr/bin/env python3
"""Answers the openABK search on UDP port 51234, run on the device's side of a
namespace pair.

Arguments: MODE PREFIX where PREFIX is the device side's first three address
bytes ("10.77.1"). Each search is checked with json.loads ("search ok" or
"search bad ..." on stdout) and answered by MODE:
  one PORT       from .20, Address .20, Port PORT
  twice PORT     the same reply twice
  two            from .20 and from .21
  five           from .20 to .24
  moved          from .20 without Port, Address .99 (not the sender)
"""
import json
import socket
import sys

MODE = sys.argv[1]
PREFIX = sys.argv[2]
ARG = sys.argv[3] if len(sys.argv) > 3 else ''

listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('0.0.0.0', 51234))


def reply(source, requester, **members):
    text = json.dumps(dict({'Key': 'AbkServer', 'Class': 'Logger', 'Type': 'pytest', 'Serial': '77',
                            'Name': 'srv%d' % source}, **members))
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(('%s.%d' % (PREFIX, source), 0))
    s.sendto(text.encode(), requester)
    s.close()


print('ready', flush=True)
while True:
    data, requester = listener.recvfrom(2048)
    try:
        search = json.loads(data.decode('latin-1'))
        ok = search == {'Key': 'AbkSearchForServer', 'Class': 'Display', 'Type': 'Stelvo', 'Serial': '12345'}
        print('search ok' if ok else 'search bad %r' % search, flush=True)
    except ValueError as e:
        print('search bad %s' % e, flush=True)
    if MODE in ('one', 'twice'):
        for _ in range(2 if MODE == 'twice' else 1):
            reply(20, requester, Address='%s.20' % PREFIX, Port=int(ARG), Preferred=1)
    elif MODE == 'two':
        for source in (20, 21):
            reply(source, requester, Address='%s.%d' % (PREFIX, source), Port=8080)
    elif MODE == 'five':
        for source in range(20, 25):
            reply(source, requester, Address='%s.%d' % (PREFIX, source), Port=70000)
    elif MODE == 'moved':
        reply(20, requester, Address='%s.99' % PREFIX)
