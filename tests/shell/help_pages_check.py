#!/usr/bin/env python3
"""Checks help rows against the pages: each line of the rows file is
"<file>\t<anchor>"; the file must exist in the help folder and, for a
non-empty anchor, hold an element with that id. Prints what is missing."""
import html.parser
import os
import sys


class Ids(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name == "id":
                self.ids.add(value)


def main():
    folder, rows = sys.argv[1], sys.argv[2]
    pages, missing, count = {}, [], 0
    for line in open(rows, encoding="utf-8"):
        name, anchor = line.rstrip("\n").split("\t")
        count += 1
        path = os.path.join(folder, name)
        if name not in pages:
            if not os.path.exists(path):
                pages[name] = None
            else:
                p = Ids()
                p.feed(open(path, encoding="utf-8").read())
                pages[name] = p.ids
        ids = pages[name]
        if ids is None:
            missing.append("no file " + name)
        elif anchor and anchor not in ids:
            missing.append("no id %s in %s" % (anchor, name))
    for m in missing:
        print(m)
    print("checked %d" % count)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
