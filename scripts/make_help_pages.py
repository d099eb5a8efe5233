#!/usr/bin/env python3
"""Makes data/help from the help topic table (src/shell/help_topics.cpp).

One page per file name and language number (01, 49, 33 in place of "NN"; the
text is English), and in each page a heading with the id of every anchor that
the table names for it. Run from the repository's root, or give the root.
"""
import html
import os
import re
import sys

LANGUAGES = ("01", "49", "33")

# Words of file names and anchors spelled out in titles.
WORDS = {
    "icmd": "command", "ifunc": "function", "bslash": "backslash sequence", "var": "variable",
    "vars": "variables", "defs": "definitions", "def": "definition", "sdo": "SDO", "pdo": "PDO",
    "nmt": "NMT", "can": "CAN", "ip": "IP", "lcd": "LCD", "dhcp": "DHCP", "fd": "FD", "nv": "non-volatile",
    "pdf": "PDF", "xut": "XUT", "qvr": "QVR", "id": "ID", "od": "object dictionary", "eds": "EDS",
    "dcf": "DCF", "openabk": "openABK", "candb": "CAN database", "ain": "analog input", "daq": "DAQ",
    "ufont": "user fonts", "btns": "buttons", "bargr": "bargraphs", "diagr": "diagrams", "canlg": "CAN logger",
    "sercmd": "serial commands", "examp": "examples", "featmatr": "feature matrix", "canup": "CAN upload",
    "peak": "PEAK", "esd": "ESD", "drv": "driver", "intf": "interface", "pdomapdlg": "PDO mapping dialog",
    "pdocomdlg": "PDO communication dialog", "cansimulator": "CAN simulator",
}


def read_table(root):
    text = open(os.path.join(root, "src", "shell", "help_topics.cpp"), encoding="utf-8").read()
    rows = re.findall(r'\{(\d+), "([^"]*)", "([^"]*)"\}', text)
    return [(int(n), f, a) for n, f, a in rows if int(n) > 0]


def words(name):
    parts = [p for p in re.split(r"[_\W]+", name) if p]
    return " ".join(WORDS.get(p.lower(), p) for p in parts)


def page_title(file_name):
    stem = os.path.splitext(file_name)[0]
    stem = re.sub(r"_(NN|\d\d)$", "", stem)
    return "Panelwright help: " + words(stem)


def sentence(anchor, topic):
    head = anchor.split("_", 1)
    if head[0] == "icmd" and len(head) > 1:
        return ("The interpreter command \"%s\": what it does in a display or command line, its "
                "arguments, and an example. (Topic %d.)" % (head[1], topic))
    if head[0] == "ifunc" and len(head) > 1:
        return ("The interpreter function \"%s\": the value it returns and where it may be used in "
                "an expression. (Topic %d.)" % (head[1], topic))
    if head[0] == "bslash" and len(head) > 1:
        return ("The backslash sequence \\%s in a format text: how it changes the output of a "
                "display line. (Topic %d.)" % (head[1], topic))
    return ("This section is about %s in Panelwright: what it is for and how to work with it. (Topic %d.)"
            % (words(anchor).lower(), topic))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = os.path.join(root, "data", "help")
    os.makedirs(out_dir, exist_ok=True)
    pages = {}  # file -> (title, [(anchor, topic)])
    for topic, file_name, anchor in read_table(root):
        names = [file_name.replace("NN.", lang + ".") for lang in LANGUAGES] if "NN." in file_name else [file_name]
        for name in names:
            title, anchors = pages.setdefault(name, (page_title(file_name), []))
            if anchor and anchor not in [a for a, _ in anchors]:
                anchors.append((anchor, topic))
    for name in os.listdir(out_dir):
        if name.endswith(".htm") and name not in pages:
            os.remove(os.path.join(out_dir, name))
    for name, (title, anchors) in sorted(pages.items()):
        lines = ["<!DOCTYPE html>", "<html lang=\"en\">", "<head>", "<meta charset=\"utf-8\">",
                 "<title>%s</title>" % html.escape(title), "</head>", "<body>",
                 "<h1>%s</h1>" % html.escape(title),
                 "<p>This page of the Panelwright help collects the topics below.</p>"]
        for anchor, topic in anchors:
            lines.append("<h2 id=\"%s\">%s</h2>" % (html.escape(anchor), html.escape(words(anchor))))
            lines.append("<p>%s</p>" % html.escape(sentence(anchor, topic)))
        lines += ["</body>", "</html>", ""]
        with open(os.path.join(out_dir, name), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines))
    print("%d pages in %s" % (len(pages), out_dir))


if __name__ == "__main__":
    main()
