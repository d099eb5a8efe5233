#!/usr/bin/env python3
"""Checks that includes in src/ run downward along the rank map, and that the
largest group of modules that include each other stays within a limit.

A module is a header and the sources of the same name (foo.h, foo.cpp). A
folder is a directory under src/ that is named in RANKS; a sub-folder named
there (runtime/interp) is a folder of its own with its own rank.

Usage: scripts/check_layers.py [--report] [src-dir]
"""
import os
import re
import sys
from collections import defaultdict

# Bottom to top: (rank, layer, folders). A folder may include its own headers
# and those of lower ranks; the folders of one rank do not include each other
# unless the rank is in PEERS.
RANKS = [
    ("platform", "platform", ["platform"]),
    ("base", "base", ["base"]),
    ("model", "data", ["model"]),
    ("interp", "engine", ["runtime/interp"]),
    ("lcd", "engine", ["display/lcd"]),
    ("can", "engine", ["can"]),
    ("canopen", "engine", ["canopen"]),
    ("transfer", "engine", ["transfer"]),
    ("devices", "engine", ["devices"]),
    ("display", "engine", ["display"]),
    ("script", "engine", ["script"]),
    ("project", "engine", ["project"]),
    ("net", "engine", ["net"]),
    ("runtime", "engine", ["runtime"]),
    ("toolbase", "tool", ["toolbase"]),
    ("editors", "tool", ["windows", "pageeditor", "appeditors", "scripteditor"]),
    ("shell", "tool", ["shell"]),
]
PEERS = set()
# Layers whose folders may include Qt headers.
QT_LAYERS = {"tool"}
# The largest group of modules that include each other, at most.
# The aim is 20; it comes down as the engine's knot is taken apart.
GROUP_LIMIT = 20

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def scan(src):
    files = {}
    for d, _, names in os.walk(src):
        for n in names:
            if n.endswith((".h", ".cpp")):
                p = os.path.join(d, n)
                rel = os.path.relpath(p, src).replace(os.sep, "/")
                incs = []
                with open(p, errors="replace") as f:
                    for i, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m:
                            incs.append((i, m.group(1), m.group(2)))
                files[rel] = incs
    return files


def module_of(rel):
    return os.path.splitext(rel)[0]


def folder_of(rel, folders):
    """The longest folder of the map that holds rel, else its first directory."""
    parts = rel.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        f = "/".join(parts[:n])
        if f in folders:
            return f
    return parts[0] if parts else ""


def largest_groups(files):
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


def check(src, report=False, out=print, limit=GROUP_LIMIT):
    files = scan(src)
    rank = {}
    for i, (name, layer, folders) in enumerate(RANKS):
        for f in folders:
            rank[f] = (i, name, layer)
    bad = []
    pairs = defaultdict(int)
    for rel, incs in sorted(files.items()):
        fa = folder_of(rel, rank)
        if fa not in rank:
            bad.append(f"src/{rel}: folder {fa} is not on the rank map")
            continue
        ra, na, la = rank[fa]
        for line, kind, target in incs:
            if kind == "<":
                if target.startswith("Q") and la not in QT_LAYERS:
                    bad.append(f"src/{rel}:{line}: #include <{target}> (no Qt below the tool layer)")
                continue
            if "/" not in target:
                continue
            fb = folder_of(target, rank)
            if fb == fa or fb not in rank:
                continue
            pairs[(fa, fb)] += 1
            rb, nb, _ = rank[fb]
            if rb < ra or (rb == ra and na in PEERS):
                continue
            what = f"{na} includes {nb}" if rb > ra else f"{fa} and {fb} share rank {na}"
            bad.append(f"src/{rel}:{line}: #include \"{target}\" ({what})")
    groups, nmods = largest_groups(files)
    big = groups[0] if groups else []
    out(f"largest group of modules that include each other: {len(big)} of {nmods} (limit {limit})")
    if report or len(big) > limit:
        for m in sorted(big):
            out("  " + m)
    if len(big) > limit:
        bad.append(f"{len(big)} modules include each other (limit {limit})")
    for b in bad:
        out(b)
    out(f"{len(bad)} includes against the rank map")
    mutual = sorted((a, b) for (a, b) in pairs if (b, a) in pairs and a < b)
    out(f"folder pairs that include each other: {len(mutual)}")
    if report:
        for a, b in mutual:
            out(f"  {a} <-> {b}  ({pairs[(a, b)]} / {pairs[(b, a)]})")
    return 1 if bad else 0


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    src = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "src")
    return check(src, report="--report" in sys.argv)


if __name__ == "__main__":
    sys.exit(main())
