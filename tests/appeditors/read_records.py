#!/usr/bin/env python3
"""Reads the variable, global event and page event records of an application
file with the record-line reader of the page tests and prints one line each:
"var <name> <key>=<value> ..." in file order, "global <ev>|<re>" and
"event <page> <ev>|<re>", "line <page> xp=<x> fs=<text>" with
"conn <page> <connection>|<text>", "link <page> <link>" for a line whose field
is a page link (g"..." or c"..."),
"text <index> ur=<number> ms=<text>", "icon <index> <name> <type> <width>x<height>"
and its rows "iconrow <index> <hex bytes>", "t <key> <value>" for every
terminal record (a quoted value unquoted)."""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "pageeditor"))
from read_pages import items  # noqa: E402


def main(path):
    text = open(path, "rb").read().decode("cp850")
    page = None
    icon = None
    for line in text.split("\r\n"):
        m = re.match(r"s(\d+) ", line)
        if m:
            rec = items(line[m.end():])
            print(f"text {m.group(1)} ur={rec.get('ur', '')} ms={rec.get('ms', '')}")
            continue
        m = re.match(r"i(\d+) ", line)
        if m:
            icon = m.group(1)
            rec = items(line[m.end():])
            print(f"icon {icon} {rec.get('na', '')} {rec.get('ty', '')} {rec.get('wi', '')}x{rec.get('he', '')}")
            continue
        if line.lstrip().startswith("$") and icon is not None:
            print(f"iconrow {icon} {line.lstrip()[1:].replace(',', '').lower()}")
            continue
        icon = None
        if line.startswith("\\___begin_script___"):
            break
        m = re.match(r"p(\d+) ", line)
        if m:
            page = int(m.group(1))
            continue
        m = re.match(r"t (\w+)=(.*)$", line)
        if m:
            value = m.group(2)
            if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                value = re.sub(r"\\(.)", r"\1", value[1:-1])
            print(f"t {m.group(1)} {value}")
            continue
        if line.startswith("v "):
            rec = items(line[2:])
            rest = " ".join(f"{k}={v}" for k, v in rec.items() if k != "vn")
            print(f"var {rec.get('vn', '')} {rest}")
        elif line.startswith("d ") and page is not None:
            rec = items(line[2:])
            print(f"line {page} xp={rec.get('xp', '0')} fs={rec.get('fs', '')}")
            vn = rec.get("vn", "")
            if vn[:2] in ('g"', 'c"'):
                print(f"link {page} {vn}")
            print(f"conn {page} {vn}|{rec.get('fs', '')}")
        elif line.startswith("e "):
            rec = items(line[2:])
            body = f"{rec.get('ev', '')}|{rec.get('re', '')}"
            print(f"global {body}" if page is None else f"event {page} {body}")


if __name__ == "__main__":
    main(sys.argv[1])
