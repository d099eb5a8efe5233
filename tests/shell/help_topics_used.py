#!/usr/bin/env python3
"""Finds the help topic numbers the sources hand to the help: literal numbers
at the help-topic parameter of a call (any function or lambda whose int
parameter is named help... or topic...), "helpContext"/"helpTopic"
properties, constants and fields named ...help..., the topics of functions
named ...HelpTopic or ShowHelp, and rows of help tables. Prints each number
found that is not in the table file (one number a line) with where it stands,
then "found N topics in M places".

  help_topics_used.py <src folder> <table numbers file> [--list]

--list prints every place found ("<file> <topic>") as well."""
import os
import re
import sys

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "int", "catch", "decltype", "static_cast"}
PARAM = re.compile(r"\b(?:int|int32_t|int64_t|long|unsigned)\s*&?\s*((?:help|topic)\w*)\s*(=\s*[^,]*)?$",
                   re.IGNORECASE)
NUMBER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")


def mask(text):
    """The text with comments blanked and string and character literals'
    insides blanked, so brackets and commas can be matched on it."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out[i:j] = " " * (j - i)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out[i:j] = [ch if ch == "\n" else " " for ch in text[i:j]]
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            if not m or end < 0:
                i += 1
                continue
            j = end + len(m.group(1)) + 2
            out[i + 2:j - 1] = [ch if ch == "\n" else " " for ch in text[i + 2:j - 1]]
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out[i + 1:j] = " " * (j - i - 1)
            i = j + 1
        else:
            i += 1
    return "".join(out)


def closing(masked, start, pair="()"):
    """Index of the bracket closing the one at start, or -1."""
    depth = 0
    for i in range(start, len(masked)):
        ch = masked[i]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
            if depth == 0:
                return i if ch == pair[1] else -1
    return -1


def split_args(masked, start, end):
    """(begin, end) of each top-level argument between the brackets."""
    args, depth, begin = [], 0, start + 1
    for i in range(start + 1, end):
        ch = masked[i]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            args.append((begin, i))
            begin = i + 1
    if masked[begin:end].strip():
        args.append((begin, end))
    return args


def literals(expr):
    """Positive numbers an argument can stand for: a number, or the results
    of a chain of conditionals ("a ? 181 : b ? 182 : 180")."""
    found = []
    for part in re.split(r"\?|:(?!:)", expr):
        part = part.strip().strip("()").strip()
        if re.fullmatch(r"\d+", part) and int(part) > 0:
            found.append(int(part))
    return found


def signatures(sources):
    """Function or lambda name -> [(index of the help parameter, min args, max args)]."""
    sigs = {}
    for masked in sources.values():
        for m in re.finditer(r"\b(\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(", masked):
            name = m.group(1)
            if name in KEYWORDS:
                continue
            start = m.end() - 1
            end = closing(masked, start)
            if end < 0:
                continue
            params = [masked[b:e].strip() for b, e in split_args(masked, start, end)]
            for index, p in enumerate(params):
                if PARAM.search(p):
                    required = sum(1 for q in params if "=" not in q)
                    sig = (index, required, len(params))
                    if sig not in sigs.setdefault(name, []):
                        sigs[name].append(sig)
    return sigs


def struct_fields(sources):
    """Struct name -> index of its int field named help... or topic..."""
    fields = {}
    for masked in sources.values():
        for m in re.finditer(r"\bstruct\s+(\w+)\s*\{", masked):
            start = m.end() - 1
            end = closing(masked, start, "{}")
            members = [x.strip() for x in masked[start + 1:end].split(";") if x.strip()]
            members = [x for x in members if "(" not in x]
            for index, member in enumerate(members):
                if PARAM.search(member):
                    fields[m.group(1)] = index
    return fields


def scan(sources):
    """(file, line, topic) of every place found."""
    masks = {p: mask(t) for p, t in sources.items()}
    sigs = signatures(masks)
    fields = struct_fields(masks)
    places = []
    for path, text in sources.items():
        masked = masks[path]

        def line(pos):
            return text.count("\n", 0, pos) + 1

        def add(pos, numbers):
            places.extend((path, line(pos), t) for t in numbers)

        # Calls: the argument at the help parameter.
        for m in re.finditer(r"\b(\w+)\s*\(", masked):
            if m.group(1) not in sigs:
                continue
            start = m.end() - 1
            end = closing(masked, start)
            if end < 0:
                continue
            args = split_args(masked, start, end)
            for index, low, high in sigs[m.group(1)]:
                if low <= len(args) <= high and index < len(args):
                    b, e = args[index]
                    add(b, literals(masked[b:e]))
        # Brace-initialised structs with a help field: FileDialogRequest r{..., 315, ...}.
        for m in re.finditer(r"\b(\w+)\s+\w+\s*\{|\b(\w+)\s*\{", masked):
            name = m.group(1) or m.group(2)
            if name not in fields:
                continue
            start = m.end() - 1
            end = closing(masked, start, "{}")
            args = split_args(masked, start, end)
            if fields[name] < len(args):
                b, e = args[fields[name]]
                add(b, literals(masked[b:e]))
        # Properties read by F1.
        for m in re.finditer(r'setProperty\("(?:helpContext|helpTopic)",\s*(\d+)\)', text):
            add(m.start(), [int(m.group(1))] if int(m.group(1)) > 0 else [])
        # Constants and fields: kVarsHelpTopic = 50, dialog.helpTopic = 2030.
        for m in re.finditer(r"\b\w*(?:help|Help)\w*\s*=\s*(\d+)\s*[;,}]", masked):
            add(m.start(), [int(m.group(1))] if int(m.group(1)) > 0 else [])
        # Functions that answer a topic: their returns, topic variables and topic tables.
        for m in re.finditer(r"\b\w*(?:HelpTopic|ShowHelp)\w*\s*\([^;{)]*\)\s*(?:const\s*)?(?:override\s*)?\{",
                             masked):
            start = m.end() - 1
            end = closing(masked, start, "{}")
            body = masked[start:end]
            for r in re.finditer(r"\b(?:return|topic\w*\s*=)\s*([^;]+);", body):
                add(start + r.start(), literals(r.group(1)))
            for r in re.finditer(r"\w*[Tt]opic\w*\s*\[[^\]]*\]\s*=\s*\{([^}]*)\}", body):
                add(start + r.start(), [int(x) for x in NUMBER.findall(r.group(1)) if int(x) > 0])
        # Help tables: rows of an array named ...Help..., or rows naming a help control.
        for m in re.finditer(r"\b\w*Help\w*\s*\[\w*\]\s*=\s*\{", masked):
            start = m.end() - 1
            end = closing(masked, start, "{}")
            add_rows(text, masked, start + 1, end, add, any_row=True)
        add_rows(text, masked, 0, len(masked), add, any_row=False)
    return places


def add_rows(text, masked, begin, end, add, any_row):
    """The number after the last string of each innermost {...} row; without
    any_row only rows whose string names a help control."""
    for m in re.finditer(r"\{([^{}]*)\}", masked[begin:end]):
        b, e = begin + m.start(1), begin + m.end(1)
        strings = list(re.finditer(r'"([^"]*)"', text[b:e]))
        if not strings:
            continue
        if not any_row and not any(re.match(r"(Btn_|MI_|PM_|Menu_)\w*Help", s.group(1)) for s in strings):
            continue
        rest = masked[b + strings[-1].end():e]
        number = re.match(r"\s*,\s*(\d+)\b", rest)
        if number and int(number.group(1)) > 0:
            add(b, [int(number.group(1))])


def main():
    src, table = sys.argv[1], sys.argv[2]
    listing = "--list" in sys.argv[3:]
    known = {int(x) for x in open(table, encoding="utf-8").read().split()}
    sources = {}
    for root, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith((".cpp", ".h")):
                path = os.path.join(root, f)
                sources[os.path.relpath(path, os.path.dirname(os.path.abspath(src)))] = open(
                    path, encoding="utf-8", errors="replace").read()
    places = sorted(set(scan(sources)))
    for path, line, topic in places:
        if topic not in known:
            print("%s:%d: topic %d is not in the help table" % (path, line, topic))
    if listing:
        for path, topic in sorted({(p, t) for p, _, t in places}):
            print("%s %d" % (path, topic))
    print("found %d topics in %d places" % (len({t for _, _, t in places}), len(places)))


if __name__ == "__main__":
    main()
