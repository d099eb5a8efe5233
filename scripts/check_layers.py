#!/usr/bin/env python3
"""Checks that includes in src/ run downward along the layer map, and reports
the largest group of modules that include each other.

A module is a header and the sources of the same name (foo.h, foo.cpp).
Usage: scripts/check_layers.py [--report] [src-dir]
"""
import os
import re
import sys
from collections import defaultdict

# Bottom to top. A folder may include its own files and the folders of lower
# ranks; folders of one rank do not include each other.
LAYERS = [
    ("platform", ["platform"]),
    ("base", ["base"]),
    ("data", ["model"]),
    ("engine", ["can", "canopen", "devices", "display", "net", "runtime", "script", "transfer", "project"]),
    ("tool", ["toolbase", "windows", "pageeditor", "appeditors", "scripteditor", "shell"]),
]
# Folders of one layer that may include each other's headers.
PEERS = {"engine", "tool"}
# Folders that build without Qt.
QT_FREE = {"platform", "base", "model", "can", "canopen", "devices", "display", "net", "runtime",
           "script", "transfer", "project"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def scan(src):
    files = {}
    for d, _, names in os.walk(src):
        for n in names:
            if n.endswith((".h", ".cpp")):
                p = os.path.join(d, n)
                rel = os.path.relpath(p, src)
                incs = []
                with open(p, errors="replace") as f:
                    for i, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m:
                            incs.append((i, m.group(1), m.group(2)))
                files[rel] = incs
    return files


def module_of(rel):
    stem = os.path.splitext(rel)[0]
    return stem


def largest_group(files):
    graph = defaultdict(set)
    mods = set()
    for rel, incs in files.items():
        a = module_of(rel)
        mods.add(a)
        for _, kind, target in incs:
            if kind == '"' and target in files:
                b = module_of(target)
                if b != a:
                    graph[a].add(b)
    # Tarjan, iterative.
    index = {}
    low = {}
    on = set()
    stack = []
    groups = []
    counter = [0]
    for root in sorted(mods):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter[0]
        counter[0] += 1
        stack.append(root)
        on.add(root)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(graph[w]))))
                    advanced = True
                    break
                if w in on:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                g = []
                while True:
                    w = stack.pop()
                    on.discard(w)
                    g.append(w)
                    if w == v:
                        break
                groups.append(g)
    groups.sort(key=len, reverse=True)
    return groups, len(mods)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    report = "--report" in sys.argv
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "src")
    files = scan(src)
    groups, nmods = largest_group(files)
    big = groups[0] if groups else []
    print(f"largest mutual-include group: {len(big)} of {nmods} modules")
    if report:
        for m in sorted(big):
            print("  " + m)
    pairs = defaultdict(int)
    for rel, incs in files.items():
        fa = rel.split("/")[0]
        for _, kind, target in incs:
            if kind == '"' and "/" in target:
                fb = target.split("/")[0]
                if fb != fa:
                    pairs[(fa, fb)] += 1
    rank = {}
    for i, (name, folders) in enumerate(LAYERS):
        for f in folders:
            rank[f] = (i, name)
    bad = []
    for rel, incs in sorted(files.items()):
        fa = rel.split("/")[0]
        if fa not in rank:
            bad.append(f"src/{rel}: folder {fa} is not on the layer map")
            continue
        for line, kind, target in incs:
            if kind == "<" and target.startswith("Q") and fa in QT_FREE:
                bad.append(f"src/{rel}:{line}: #include <{target}> (no Qt below the tool layer)")
            if kind != '"' or "/" not in target:
                continue
            fb = target.split("/")[0]
            if fb == fa or fb not in rank:
                continue
            (ra, la), (rb, lb) = rank[fa], rank[fb]
            if rb < ra or (rb == ra and la in PEERS):
                continue
            bad.append(f"src/{rel}:{line}: #include \"{target}\" ({la} includes {lb})")
    for b in bad:
        print(b)
    print(f"{len(bad)} includes against the layer map")
    mutual = sorted((a, b) for (a, b) in pairs if (b, a) in pairs and a < b)
    print(f"folder pairs that include each other: {len(mutual)}")
    if report:
        for a, b in mutual:
            print(f"  {a} <-> {b}  ({pairs[(a, b)]} / {pairs[(b, a)]})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
