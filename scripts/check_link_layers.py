#!/usr/bin/env python3
"""Checks that the product's object files follow the layers at link time (docs/architecture.md).

The include check (check_layers.py) keeps headers downward; a lower layer can still call a
name that only a higher layer defines, through a seam header's prototype. Such a name ties
the lower layer's library to the one above: a test program of the lower layer cannot link
without it. This script reads the symbols of every runtime object (nm), places each object
in its layer by its source file, and lists the undefined names a layer resolves only from a
layer above it.

The names still to be turned into seam tables are listed in scripts/link_layers_allowed.txt
(one name a line, mangled as nm prints it; '#' starts a comment). The check fails on an upward
name the list lacks, and on a listed name that is no longer upward: the list only shrinks.

Usage: check_link_layers.py <build dir> [--allowed FILE]   checks the build
       check_link_layers.py <build dir> --report            counts per layer pair, every name
       check_link_layers.py <build dir> --program BIN --top LAYER
           checks that a program holds nothing of the layers above LAYER: no name that only
           their objects define, beyond the listed upward names (which a test's fakes answer)
Exit status 1 and one line per fault when something is wrong.
"""
import json
import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (the layer table)

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
ALLOWED = os.path.join(ROOT, "scripts", "link_layers_allowed.txt")
OBJECT_LIST = "runtime_objects.txt"  # written by cmake/Runtime.cmake: "<target>\t<source dir>\t<object>"
UNDEFINED = {"U", "w", "v"}
WEAK = {"W", "V", "u"}  # inline functions, inline variables and template instances: any object may define them


def global_definition(kind):
    """nm's kind of a defined name another object can bind to (upper case; 'u' unique)."""
    return kind not in UNDEFINED and (kind.isupper() or kind == "u")


def object_sources(build):
    """Object file -> source file, from the compile database."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as fh:
        entries = json.load(fh)
    out = {}
    for e in entries:
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        obj = e.get("output")
        if obj is None and "-o" in args:
            obj = args[args.index("-o") + 1]
        if obj:
            out[os.path.normpath(os.path.join(e["directory"], obj))] = os.path.normpath(e["file"])
    return out


def layer_of(path, fallback_dir):
    """The layer rank of a source path (relative to the tree), else of its target's folder."""
    for candidate in (path, fallback_dir):
        if candidate is None:
            continue
        rel = os.path.relpath(candidate, ROOT).replace(os.sep, "/")
        folder = check_layers.folder_of(rel)
        if folder is not None:
            return check_layers.FOLDER_LAYER[folder]
    return None


def runtime_objects(build):
    """[(object, layer rank)] of every runtime part."""
    sources = object_sources(build)
    objs = []
    with open(os.path.join(build, OBJECT_LIST), encoding="utf-8") as fh:
        for line in fh:
            line = line.rstrip("\n")
            if not line:
                continue
            target, source_dir, obj = line.split("\t")
            obj = os.path.normpath(obj)
            rank = layer_of(sources.get(obj), source_dir)
            if rank is None:
                raise SystemExit(f"{obj} ({target}): no layer for its source")
            objs.append((obj, rank))
    return objs


def symbols(objs):
    """object -> (defined names, undefined names), read with nm in batches."""
    out = {o: (set(), set()) for o in objs}
    batch = 200
    for i in range(0, len(objs), batch):
        part = objs[i:i + batch]
        missing = [o for o in part if not os.path.exists(o)]
        if missing:
            raise SystemExit(f"{missing[0]}: not built (build the runtime first)")
        r = subprocess.run(["nm", "-P", "-A", *part], capture_output=True, text=True, check=True)
        for line in r.stdout.splitlines():
            # "<object>: <name> <type> [value size]"; an archive member would add "[member]".
            head, _, rest = line.partition(": ")
            fields = rest.split()
            if len(fields) < 2 or head not in out:
                continue
            name, kind = fields[0], fields[1]
            if kind in UNDEFINED:
                out[head][1].add(name)
            elif global_definition(kind):
                out[head][0].add(name)
    return out


def lowest_definitions(objs, syms):
    """name -> the lowest layer whose objects define it."""
    defined_at = {}
    for obj, rank in objs:
        for name in syms[obj][0]:
            defined_at[name] = min(rank, defined_at.get(name, rank))
    return defined_at


def upward_names(build):
    """{name: (lowest layer that needs it, lowest layer defining it)} for names resolved only above."""
    objs = runtime_objects(build)
    syms = symbols([o for o, _ in objs])
    defined_at = lowest_definitions(objs, syms)
    up = {}
    for obj, rank in objs:
        for name in syms[obj][1]:
            home = defined_at.get(name)
            if home is not None and home > rank:
                prev = up.get(name)
                if prev is None or rank < prev[0]:
                    up[name] = (rank, home)
    return up


def read_allowed(path):
    names = {}
    try:
        with open(path, encoding="utf-8") as fh:
            for n, line in enumerate(fh, 1):
                name = line.split("#", 1)[0].strip()
                if name:
                    names[name] = n
    except FileNotFoundError:
        pass
    return names


def pair_counts(up):
    counts = {}
    for lower, upper in up.values():
        counts[(lower, upper)] = counts.get((lower, upper), 0) + 1
    return counts


def check_program(build, program, top, allowed):
    """Names the program defines that only layers above `top` define, less the listed ones."""
    names = check_layers.LAYER_NAMES
    if top not in names:
        return [f"{top}: no such layer (one of: {', '.join(names)})"]
    top_rank = names.index(top)
    objs = runtime_objects(build)
    defined_at = lowest_definitions(objs, symbols([o for o, _ in objs]))
    r = subprocess.run(["nm", "-P", "--defined-only", program], capture_output=True, text=True, check=True)
    problems = []
    for line in r.stdout.splitlines():
        fields = line.split()
        if len(fields) < 2 or not global_definition(fields[1]) or fields[1] in WEAK:
            continue
        name = fields[0]
        home = defined_at.get(name)
        if home is not None and home > top_rank and name not in allowed:
            problems.append(f"{program}: holds {name}, which {names[home]} defines")
    return problems


def main(argv):
    args = argv[1:]
    if not args or args[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(args[0])
    allowed_path = ALLOWED
    if "--allowed" in args:
        allowed_path = args[args.index("--allowed") + 1]
    if "--program" in args:
        program = args[args.index("--program") + 1]
        top = args[args.index("--top") + 1] if "--top" in args else "compiled-code hosting"
        problems = check_program(build, program, top, read_allowed(allowed_path))
        for p in problems[:50]:
            print(p)
        if problems:
            print(f"{len(problems)} name(s) of layers above {top} in {program}", file=sys.stderr)
            return 1
        print(f"{program}: nothing above {top} but the fakes of its seams")
        return 0
    up = upward_names(build)
    names = check_layers.LAYER_NAMES
    counts = pair_counts(up)
    if "--report" in args:
        for (lower, upper), count in sorted(counts.items()):
            print(f"{names[lower]} -> {names[upper]}: {count}")
        print(f"{len(up)} upward name(s)")
        for name, (lower, upper) in sorted(up.items(), key=lambda kv: (kv[1], kv[0])):
            print(f"{name}\t# {names[lower]} -> {names[upper]}")
        return 0
    allowed = read_allowed(allowed_path)
    problems = []
    for name, (lower, upper) in sorted(up.items()):
        if name not in allowed:
            problems.append(f"{name}: {names[lower]} calls it, only {names[upper]} defines it "
                            "(go through a seam table, or a lower layer's definition)")
    rel = os.path.relpath(allowed_path, ROOT)
    for name, n in sorted(allowed.items(), key=lambda kv: kv[1]):
        if name not in up:
            problems.append(f"{rel}:{n}: {name} is no longer an upward name: remove it from the list")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} fault(s) against the link order", file=sys.stderr)
        return 1
    summary = ", ".join(f"{names[lo]} -> {names[hi]} {c}" for (lo, hi), c in sorted(counts.items()))
    print(f"{len(up)} upward name(s), all on the list" + (f": {summary}" if summary else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
