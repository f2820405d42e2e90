#!/usr/bin/env python3
"""Lists the product's data globals that one top-level folder defines and another uses, and
the `has_x`/`x` pairs in the product's sources.

Shared globals come from the build's object files: `nm` on each object the build lists in
compile_commands.json, grouped by the top-level folder of the object's source. A data
symbol defined (B, D, R, G, S, V, u) in one folder and undefined (U) in an object of
another is shared. Symbols the compiler makes on its own (vtables, typeinfo, guard
variables, function-local statics) are left out. Tests, benchmarks, fuzz targets and tools
are not product and neither define nor read here.

A `has_x`/`x` pair is a `bool has_x` with a member or variable `x` declared in the same file.

Usage: list_shared_globals.py [--build DIR] [--root DIR] [--summary] [--pairs]
  --summary  print only the counts
  --pairs    print the pairs too
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys

NOT_PRODUCT = {"tests", "bench", "fuzz", "tools", "third_party", "build"}
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
DATA_TYPES = set("BDRGSVu")
# Compiler-made data: vtables, VTTs, typeinfo and names, guard variables, function-local statics.
COMPILER_MADE = re.compile(r"^(_ZT[VTIS]|_ZGV|_ZZ|_ZTH|_ZTW|__|\.)")


def top_folder(root, path):
    rel = os.path.relpath(os.path.realpath(path), os.path.realpath(root)).replace(os.sep, "/")
    if rel.startswith(".."):
        return None, rel
    return rel.split("/", 1)[0], rel


def objects(build, root):
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as fh:
        entries = json.load(fh)
    seen = set()
    for e in entries:
        src = e["file"] if os.path.isabs(e["file"]) else os.path.join(e["directory"], e["file"])
        out = e.get("output")
        if not out:
            m = re.search(r"-o\s+(\S+)", e.get("command", ""))
            out = m.group(1) if m else None
        if not out:
            continue
        obj = out if os.path.isabs(out) else os.path.join(e["directory"], out)
        folder, rel = top_folder(root, src)
        if folder is None or folder in NOT_PRODUCT or obj in seen or not os.path.exists(obj):
            continue
        seen.add(obj)
        yield folder, rel, obj


def nm_symbols(objs):
    """{object: (defined [(name, type)], undefined [name])} from one nm run per batch."""
    table = {o: ([], []) for o in objs}
    for i in range(0, len(objs), 200):
        batch = objs[i:i + 200]
        out = subprocess.run(["nm", "-A", "-P", *batch], capture_output=True, text=True).stdout
        for ln in out.splitlines():
            head, _, rest = ln.partition(": ")
            parts = rest.split()
            if head not in table or len(parts) < 2:
                continue
            if parts[1] == "U":
                table[head][1].append(parts[0])
            else:
                table[head][0].append((parts[0], parts[1]))
    return table


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out))


def shared_globals(build, root):
    definers = collections.defaultdict(set)  # symbol -> folders defining it
    def_file = {}
    users = collections.defaultdict(set)  # symbol -> folders reading it
    objs = list(objects(build, root))
    table = nm_symbols([o for _, _, o in objs])
    for folder, rel, obj in objs:
        defined, undefined = table[obj]
        for name, kind in defined:
            if kind in DATA_TYPES and not COMPILER_MADE.match(name):
                definers[name].add(folder)
                def_file.setdefault(name, rel)
        for name in undefined:
            users[name].add(folder)
    shared = {}
    for name, folders in definers.items():
        if len(folders) != 1:  # inline or template data every user defines itself
            continue
        owner = next(iter(folders))
        readers = users.get(name, set()) - {owner}
        if readers:
            shared[name] = (owner, def_file[name], sorted(readers))
    return shared


# A member or variable: `bool has_x;`, `= false`, `{true}` or `bool has_x, y;` on a line of
# its own (locals set from an expression and parameters are not pairs).
HAS_DECL = re.compile(r"^\s*(?:static\s+|inline\s+)*bool\s+has_(\w+)\s*(?:=\s*(?:false|true)\s*|\{\s*(?:false|true)?\s*\}\s*)?[;,]",
                      re.MULTILINE)


def has_pairs(root):
    pairs = []
    for dirpath, dirs, files in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel_dir == ".":
            dirs[:] = sorted(d for d in dirs if d not in NOT_PRODUCT and not d.startswith(("build", ".")))
        else:
            dirs.sort()
        for f in sorted(files):
            if not f.endswith(SOURCES):
                continue
            path = os.path.join(dirpath, f)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as fh:
                text = fh.read()
            for x in sorted(set(HAS_DECL.findall(text))):
                value = re.compile(r"^\s*(?:static\s+|inline\s+|const\s+)*[\w:]+(?:<[^;()]*>)?[\s*&]+" + re.escape(x) +
                                   r"\s*(?:=[^=]|;|\{|\[|,)", re.MULTILINE)
                if value.search(text):
                    pairs.append((rel, x))
    return pairs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(here, ".."))
    ap.add_argument("--build", default=None)
    ap.add_argument("--summary", action="store_true")
    ap.add_argument("--pairs", action="store_true")
    a = ap.parse_args()
    root = os.path.abspath(a.root)
    build = os.path.abspath(a.build or os.path.join(root, "build"))

    shared = shared_globals(build, root)
    names = demangle(sorted(shared))
    by_owner = collections.defaultdict(list)
    for sym, (owner, rel, readers) in shared.items():
        by_owner[owner].append((names.get(sym, sym), rel, readers))
    pairs = has_pairs(root)

    if not a.summary:
        for owner in sorted(by_owner):
            print(f"[{owner}] {len(by_owner[owner])}")
            for name, rel, readers in sorted(by_owner[owner]):
                print(f"  {name}  ({rel}) <- {', '.join(readers)}")
        if a.pairs:
            print("[has_x pairs]")
            for rel, x in pairs:
                print(f"  {rel}: has_{x} / {x}")
    print(f"shared data globals: {len(shared)}")
    for owner in sorted(by_owner):
        print(f"  {owner}: {len(by_owner[owner])}")
    print(f"has_x/x pairs: {len(pairs)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
