#!/usr/bin/env python3
"""Independent checks of a saved application file: CR LF line ends, the line
length limit, the order of the section titles and a clean code-page 850 decode."""
import sys

TITLES = [
    "; ------- Terminal constants",
    "; ------- Terminal settings",
    "; ------- User settings",
    "; ------- CANopen configuration",
    "; ------- SDO client channels",
    "; ------- PDO channels",
    "; ------- Variable declarations",
    "; ------- Global Event definitions",
    "; ------- Display page definitions",
    "; ------- Message Strings",
    "; ------- Icons",
    "; ------- User Defined Fonts (REFERENCES)",
    "; ----- Audio- and other files (REFERENCES)",
    "; end of XUT data:",
    "; ----- Script sourcecode -----",
    "\\___begin_script___",
    "\\___end_script___",
]


def main(path):
    data = open(path, "rb").read()
    errors = []
    if not data.endswith(b"\r\n"):
        errors.append("file does not end with CR LF")
    body = data[:-2] if data.endswith(b"\r\n") else data
    lines = body.split(b"\r\n")
    for n, line in enumerate(lines, 1):
        if b"\r" in line or b"\n" in line:
            errors.append("line %d: bare CR or LF" % n)
        if len(line) > 3200:
            errors.append("line %d: %d characters" % (n, len(line)))
    text = [l.decode("cp850") for l in lines]
    if not text[0].startswith("; File:"):
        errors.append("first line is not the file line")
    if "(DATA)" in body.decode("cp850"):
        errors.append("user-font data written with the save mask")
    pos = -1
    for title in TITLES:
        found = next((i for i, l in enumerate(text) if l.startswith(title)), None)
        if found is None:
            errors.append("missing section: " + title)
        elif found <= pos:
            errors.append("out of order: " + title)
        else:
            pos = found
    if text[-1] != "":
        errors.append("no final empty line")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
