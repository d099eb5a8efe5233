#!/usr/bin/env python3
"""An independent reader of the display pages of an application file (or of a page gallery file): the
record lines of code page 850, "p<n>" page headers and "d" display lines with
their key=value items. Prints one line per page ("page <n> <name>") and per
display line ("line <page> <index> xp=<x> yp=<y> fs=<text>")."""
import re
import sys


def items(text):
    """key=value items separated by commas; quoted values keep \\x for a letter x."""
    out = {}
    i = 0
    while i < len(text):
        m = re.match(r"\s*([A-Za-z][A-Za-z0-9]?)\s*=", text[i:])
        if not m:
            break
        key = m.group(1)
        i += m.end()
        if i < len(text) and text[i] == '"':
            i += 1
            value = []
            while i < len(text) and text[i] != '"':
                if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in '"\\':
                    value.append(text[i + 1])
                    i += 2
                    continue
                value.append(text[i])
                i += 1
            i += 1
            out[key] = "".join(value)
        else:
            j = text.find(",", i)
            j = len(text) if j < 0 else j
            out[key] = text[i:j].strip()
            i = j
        if i < len(text) and text[i] == ",":
            i += 1
    return out


def main(path):
    text = open(path, "rb").read().decode("cp850")
    page = None
    index = 0
    for line in text.split("\r\n"):
        if line.startswith("\\___begin_script___"):
            break
        m = re.match(r"p(\d*) (.*)$", line)
        if m:
            page = int(m.group(1) or 0)  # a gallery file's one page has no number
            index = 0
            print("page %d %s" % (page, items(m.group(2)).get("pn", "")))
            continue
        if page is None:
            continue
        if line.startswith("d "):
            v = items(line[2:])
            print("line %d %d xp=%s yp=%s fs=%s" % (page, index, v.get("xp", "0"), v.get("yp", "0"), v.get("fs", "")))
            index += 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
