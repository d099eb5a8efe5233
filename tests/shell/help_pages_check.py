#!/usr/bin/env python3
"""Checks help rows against the pages: each line of the rows file is
"<file>\t<anchor>"; the file must exist in the help folder and, for a
non-empty anchor, hold an element with that id. The text that belongs to the
row must be real: the section from the element with the id up to the next
element with an id or the next h1 or h2, or for a row without an anchor the
text before the page's first h2, at least MIN_WORDS words and none of the
old generated filler. Links between the pages must reach a page and an id
that exist. Prints what is wrong, then "checked N"."""
import html.parser
import os
import re
import sys

MIN_WORDS = 30
FILLER = ("This section is about", "collects the topics below", "(Topic ")


class Page(html.parser.HTMLParser):
    """The ids of a page, its sections' texts, and its links."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = set()
        self.duplicates = []
        self.sections = {"": []}  # "" is the text before the first h2
        self.current = ""
        self.before_h2 = True
        self.links = []
        self.skip = 0  # inside <title>, <style> or <script>

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("title", "style", "script"):
            self.skip += 1
        if tag == "a" and attrs.get("href"):
            self.links.append(attrs["href"])
        anchor = attrs.get("id")
        if anchor:
            if anchor in self.ids:
                self.duplicates.append(anchor)
            self.ids.add(anchor)
            self.current = "#" + anchor
            self.sections.setdefault(self.current, [])
        elif tag in ("h1", "h2"):
            self.current = None  # a heading without an id ends the section
        if tag == "h2":
            self.before_h2 = False

    def handle_endtag(self, tag):
        if tag in ("title", "style", "script"):
            self.skip -= 1

    def handle_data(self, data):
        if self.skip:
            return
        if self.before_h2:
            self.sections[""].append(data)
        if self.current and self.current != "":
            self.sections[self.current].append(data)

    def text(self, anchor):
        return " ".join(self.sections.get("#" + anchor if anchor else "", []))


def read_page(path):
    p = Page()
    p.feed(open(path, encoding="utf-8").read())
    p.close()
    return p


def problems_of_text(text):
    words = re.findall(r"\w+", text)
    found = []
    if len(words) < MIN_WORDS:
        found.append("%d words" % len(words))
    for f in FILLER:
        if f in text:
            found.append("filler \"%s\"" % f)
    return found


def main():
    folder, rows = sys.argv[1], sys.argv[2]
    pages, missing, count = {}, [], 0

    def page(name):
        if name not in pages:
            path = os.path.join(folder, name)
            pages[name] = read_page(path) if os.path.isfile(path) else None
        return pages[name]

    for line in open(rows, encoding="utf-8"):
        name, anchor = line.rstrip("\n").split("\t")
        count += 1
        p = page(name)
        if p is None:
            missing.append("no file " + name)
            continue
        if anchor and anchor not in p.ids:
            missing.append("no id %s in %s" % (anchor, name))
            continue
        for problem in problems_of_text(p.text(anchor)):
            missing.append("%s#%s: %s" % (name, anchor, problem))
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".htm"):
            continue
        p = page(name)
        for d in p.duplicates:
            missing.append("%s: id %s twice" % (name, d))
        for href in p.links:
            if re.match(r"[a-z]+:", href):
                continue  # outside the help folder
            target, _, anchor = href.partition("#")
            q = page(target) if target else p
            if q is None:
                missing.append("%s: link to missing %s" % (name, target))
            elif anchor and anchor not in q.ids:
                missing.append("%s: link to missing id %s" % (name, href))
    for m in sorted(set(missing)):
        print(m)
    print("checked %d" % count)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
