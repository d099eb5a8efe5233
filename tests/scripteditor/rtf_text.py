#!/usr/bin/env python3
"""Prints the text of an HTML page (unrtf --html output) read with html.parser:
one line per <br>, entities resolved, the head left out."""
import sys
from html.parser import HTMLParser


class Text(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in ("head", "style", "title"):
            self.skip += 1
        elif tag == "br":
            self.out.append("\n")

    def handle_endtag(self, tag):
        if tag in ("head", "style", "title"):
            self.skip -= 1

    def handle_data(self, data):
        if not self.skip:
            self.out.append(data.replace("\n", ""))


p = Text()
p.feed(sys.stdin.read())
sys.stdout.write("".join(p.out).replace("\xa0", " "))
