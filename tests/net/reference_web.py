#!/usr/bin/env python3
"""Independent references for the web server's text helpers: Python's own
html.escape and urllib.parse on seeded random byte texts, written as hex."""
import html
import random
import sys
import urllib.parse


def texts(count):
    rng = random.Random(20240627)
    special = b'&<>"\' %+#=?/~._-\t\x7f\x80\xe9\xff'
    for _ in range(count):
        n = rng.randint(1, 40)
        out = bytearray()
        for _ in range(n):
            if rng.random() < 0.4:
                out.append(special[rng.randrange(len(special))])
            else:
                out.append(rng.randint(1, 255))
        yield bytes(out)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "escape"
    if mode != "escape":
        sys.exit(2)
    for raw in texts(300):
        escaped = html.escape(raw.decode("latin-1"), quote=True).encode("latin-1")
        url = urllib.parse.quote(raw, safe="").encode("ascii")
        form = urllib.parse.quote_plus(raw, safe="").encode("ascii")
        print("\t".join(x.hex() for x in (raw, escaped, url, form)))


main()
