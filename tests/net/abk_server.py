#!/usr/bin/env python3
"""An openABK server for the client's tests: HTTP/1.1 with keep-alive,
Content-Length and JSON bodies, written with the standard library only.

Arguments: MODE [PORT [BIND]]  (PORT 0: any free port; BIND default 127.0.0.1)
Prints "port N" when it listens, then for every request "host <Host line>",
and for every POST "post <path> ok <names>" when json.loads took the body
(its VarList names counted) or "post <path> bad <reason>".

Modes: normal, many (1,024 variables), html (every answer text/html),
silent (never answers), big (16,000 bytes announced behind a 500-byte head),
nolength (no Content-Length), pieces (each answer sent in pieces).
"""
import json
import socketserver
import sys
import time
from http.server import BaseHTTPRequestHandler

MODE = sys.argv[1]
PORT = int(sys.argv[2]) if len(sys.argv) > 2 else 0
BIND = sys.argv[3] if len(sys.argv) > 3 else '127.0.0.1'

VARIABLES = ['Temp', 'Speed', 'Pressure']
MAILBOXES = ['Mbox1', 'Mbox2']
META = {
    'Temp': {'Name': 'Temp', 'Unit': 'degC', 'Comment': 'Oil temperature', 'RangeMin': -40, 'RangeMax': 150,
             'Factor': 0.5, 'Thresholds': [90, 120], 'Text': 'not stored'},
    'Speed': {'Name': 'Speed', 'Unit': 'rpm', 'RangeMin': 0, 'RangeMax': 100},
    'Pressure': {'Name': 'Pressure', 'Symbol': 'p', 'Tags': 'hydraulic', 'Offset': 1e39},
    'Mbox1': {'Name': 'Mbox1', 'Comment': 'first mailbox'},
}


def say(*words):
    print(*words, flush=True)


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def answer(self, body, content_type='application/json'):
        data = body.encode('utf-8')
        if MODE == 'html':
            data = b'<html><body><h1>Not an openABK server</h1></body></html>'
            content_type = 'text/html'
        head = 'HTTP/1.1 200 OK\r\nContent-Type: %s\r\n' % content_type
        if MODE == 'big':
            head += 'Content-Length: 16000\r\n'
            head += 'X-Pad: ' + 'x' * (500 - len(head) - len('X-Pad: \r\n\r\n')) + '\r\n\r\n'
            self.wfile.write(head.encode() + b' ' * 16000)
            return
        if MODE != 'nolength':
            head += 'Content-Length: %d\r\n' % len(data)
        raw = head.encode() + b'\r\n' + data
        if MODE == 'pieces':
            # The head split, then the content in three parts, each a moment apart.
            cuts = [0, 7, len(head) - 3, len(head) + 5, len(raw) - 2, len(raw)]
            for a, b in zip(cuts, cuts[1:]):
                self.wfile.write(raw[a:b])
                self.wfile.flush()
                time.sleep(0.03)
            return
        self.wfile.write(raw)

    def names(self, path):
        if path.endswith('/var_list'):
            if MODE == 'many':
                return ['Var_%05d' % i for i in range(1024)]
            return VARIABLES
        return MAILBOXES

    def do_GET(self):
        say('host', self.headers.get('Host', '-'))
        if MODE == 'silent':
            time.sleep(30)
            return
        if self.path in ('/abk/variables/var_list', '/abk/variables/mailbox_list'):
            self.answer(json.dumps({'VarList': self.names(self.path)}))
        else:
            self.answer(json.dumps({'Error': 'unknown path'}))

    def do_POST(self):
        say('host', self.headers.get('Host', '-'))
        length = int(self.headers.get('Content-Length', '0'))
        raw = self.rfile.read(length)
        try:
            names = json.loads(raw.decode('latin-1'))['VarList']
            say('post', self.path, 'ok', len(names), self.headers.get('Content-Type', '-'))
        except (ValueError, KeyError) as e:
            say('post', self.path, 'bad', str(e).replace(' ', '_'))
            names = []
        self.answer(json.dumps({'MetaData': [META[n] for n in names if n in META]}))


class Server(socketserver.TCPServer):
    allow_reuse_address = True


with Server((BIND, PORT), Handler) as server:
    say('port', server.server_address[1])
    server.serve_forever()
