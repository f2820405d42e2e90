#!/usr/bin/env python3
"""Checks that #include lines follow the layers of the tree (docs/architecture.md).

Every top-level folder of the tree has a row in LAYERS (bottom up) or is one of the
folders outside the product (NOT_LAYERED). A file may include headers of its own layer and
of the layers below it, never above. Inside machine/ the folders have an order of their
own, checked the same way. No two folders may include each other, directly or round a
longer circle, even inside one layer. SDL's headers belong to platform/ alone.

Usage: check_layers.py [repo root]          checks the includes
       check_layers.py --table              prints the layer table as docs/architecture.md has it
       check_layers.py --libraries          prints one line a layer, bottom up: its library's
                                            name, then its folders (cmake/Runtime.cmake reads it)
       check_layers.py --doc [repo root]    checks that docs/architecture.md has that table
                                            (a third column, what each layer is, may follow)
Exit status 1 and one line per fault when something is wrong.
"""
import os
import re
import sys

# Layers, bottom up: (name, folders). A sub-folder with a row of its own (machine/core)
# is not part of its parent's row.
LAYERS = [
    ("core services", ["machine/core"]),
    ("machine", ["machine"]),
    ("GPU", ["gpu"]),
    ("devices", ["devices"]),
    ("compiled-code hosting", ["codegen"]),
    ("guest programs", ["bios", "demo"]),
    ("settings", ["config", "startup"]),
    ("mod packages", ["mods"]),
    ("platform and runtime UI", ["platform", "runtime_ui"]),
    ("services", ["enhance", "hdassets", "debug", "savestate", "render_gl", "render_vk", "netplay"]),
    ("launcher", ["launcher"]),
    ("launcher screens", ["launcher_ui"]),
    ("mod runtime", ["modrt"]),
    ("front end", ["frontend"]),
    ("start-up", ["app"]),
]
# Top-level folders outside the product: tests, benchmarks, fuzz targets, tools, scripts,
# documents, vendored libraries and the build's own scripts. build* and hidden folders too.
NOT_LAYERED = ["tests", "bench", "fuzz", "tools", "scripts", "docs", "third_party", "cmake"]

FOLDER_LAYER = {folder: rank for rank, (_, folders) in enumerate(LAYERS) for folder in folders}
LAYER_NAMES = [name for name, _ in LAYERS]

# The machine's folders, bottom up. seams/ declares what the machine needs of the layers
# above; any machine folder may include it.
MACHINE_ORDER = ["core", "clock", "gte", "memory", "interrupts", "dma", "cpu", "kernel"]
MACHINE_ANYWHERE = {"seams"}
# Headers every layer and folder may include: the export linkage convention and the
# CPU context, whose paths the compiled-code ABI fixes, and the instruction encoding.
SHARED = {"machine/exported.h", "machine/cpu/cpu_state.h", "machine/cpu/r3000_opcodes.h"}

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc", ".S")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SDL_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"](SDL[^>"]*)[>"]')
SDL_HOME = "platform/"
DOC = "docs/architecture.md"


def skipped_dir(name):
    return name.startswith(".") or name.startswith("build")


def folder_of(path):
    """The table's folder a path belongs to (longest match), or None."""
    best = None
    for folder in FOLDER_LAYER:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def unit_of(path):
    """The folder a path counts in for circles: a machine sub-folder, else the table's folder."""
    folder = folder_of(path)
    if folder == "machine":
        sub = machine_folder(path)
        return "machine/" + sub if sub else "machine"
    return folder


def machine_folder(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "machine" else None


def violation(src, inc):
    src_rank, inc_rank = FOLDER_LAYER[folder_of(src)], FOLDER_LAYER[folder_of(inc)]
    if inc_rank > src_rank:
        return f"{LAYER_NAMES[src_rank]} includes {LAYER_NAMES[inc_rank]}, which is above it"
    src_folder, inc_folder = machine_folder(src), machine_folder(inc)
    if src_folder and inc_folder and src_folder != inc_folder:
        if inc_folder in MACHINE_ANYWHERE:
            return None
        if src_folder in MACHINE_ANYWHERE:
            # A seam declares functions of the layers above; it may use the core's types.
            return None if inc_folder == "core" else f"machine/{src_folder} includes machine/{inc_folder}"
        if src_folder not in MACHINE_ORDER or inc_folder not in MACHINE_ORDER:
            return f"machine/{src_folder or '?'} or machine/{inc_folder or '?'} has no place in the machine's order"
        if MACHINE_ORDER.index(inc_folder) > MACHINE_ORDER.index(src_folder):
            return f"machine/{src_folder} includes machine/{inc_folder}, which is above it"
    return None


def source_files(root, top):
    for dirpath, dirs, files in os.walk(os.path.join(root, top)):
        dirs[:] = sorted(d for d in dirs if not skipped_dir(d))
        for f in sorted(files):
            if f.endswith(SOURCE_SUFFIXES):
                full = os.path.join(dirpath, f)
                yield full, os.path.relpath(full, root).replace(os.sep, "/")


def circles(edges):
    """Each group of folders that reach one another: its members and one closed path through them."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(v):  # Tarjan's strongly connected components
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            visit(v)
    paths = []
    for group in groups:
        members, start = set(group), group[0]
        # The shortest way from the first folder back to itself inside the group.
        prev, frontier, found = {start: None}, [start], None
        while frontier and not found:
            nxt = []
            for v in frontier:
                for w in sorted(graph[v] & members):
                    if w == start:
                        found = v
                        break
                    if w not in prev:
                        prev[w] = v
                        nxt.append(w)
                if found:
                    break
            frontier = nxt
        chain, v = [], found
        while v is not None:
            chain.append(v)
            v = prev[v]
        paths.append((group, chain[::-1] + [start]))
    return paths


def check(root, stats=None):
    problems = []
    files = 0
    for name in sorted(os.listdir(root)):
        if os.path.isdir(os.path.join(root, name)) and not skipped_dir(name):
            if name not in FOLDER_LAYER and name not in NOT_LAYERED:
                problems.append(f"{name}/: has no place in the layer table of scripts/check_layers.py")
    tops = {f.split("/")[0] for f in FOLDER_LAYER}
    edges = {}
    for top in sorted(tops):
        for full, rel in source_files(root, top):
            files += 1
            with open(full, encoding="utf-8", errors="replace") as fh:
                for n, line in enumerate(fh, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    inc = m.group(1)
                    if inc.startswith("."):
                        inc = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
                    elif "/" not in inc:
                        continue  # a header beside the file
                    first = inc.split("/")[0]
                    if first in NOT_LAYERED and first != "third_party":
                        problems.append(f"{rel}:{n}: includes \"{inc}\": the product includes {first}/")
                        continue
                    if folder_of(inc) is None or inc in SHARED:
                        continue  # a library's header, or one every layer may use
                    why = violation(rel, inc)
                    if why:
                        problems.append(f"{rel}:{n}: includes \"{inc}\": {why}")
                    a, b = unit_of(rel), unit_of(inc)
                    if a != b:
                        edges.setdefault((a, b), f"{rel}:{n}")
    if stats is not None:
        stats.update(files=files, folders=len({u for edge in edges for u in edge}), edges=len(edges))
    for group, path in circles(edges):
        steps = "; ".join(f"{a} -> {b} at {edges[(a, b)]}" for a, b in zip(path, path[1:]))
        problems.append(f"circle between folders {', '.join(group)}: {steps}")
    for top in sorted(os.listdir(root)):
        if not os.path.isdir(os.path.join(root, top)) or skipped_dir(top) or top == "third_party":
            continue
        for full, rel in source_files(root, top):
            if rel.startswith(SDL_HOME):
                continue
            with open(full, encoding="utf-8", errors="replace") as fh:
                for n, line in enumerate(fh, 1):
                    m = SDL_INCLUDE.match(line)
                    if m:
                        problems.append(f"{rel}:{n}: includes <{m.group(1)}>: SDL outside {SDL_HOME}")
    return problems


TABLE_HEAD = "| layer (bottom up) | folders |"


def folders_cell(folders):
    return ", ".join(f"`{f}/`" for f in folders)


def table():
    rows = [TABLE_HEAD, "|---|---|"]
    rows += [f"| {name} | {folders_cell(folders)} |" for name, folders in LAYERS]
    return rows


def check_doc(root):
    """The document's layer table names the same layers and folders, in the same order; a
    third column may say what each layer is."""
    path = os.path.join(root, DOC)
    try:
        with open(path, encoding="utf-8") as fh:
            lines = [line.rstrip("\n") for line in fh]
    except OSError as e:
        return [f"{DOC}: {e.strerror}"]
    want = [(name, folders_cell(folders)) for name, folders in LAYERS]
    for i, line in enumerate(lines):
        if line.startswith(TABLE_HEAD):
            have = []
            for row in lines[i + 2:]:
                if not row.startswith("|"):
                    break
                cells = [c.strip() for c in row.strip().strip("|").split("|")]
                have.append(tuple(cells[:2]))
            if have == want:
                return []
            return [f"{DOC}:{i + 1}: the layer table differs from scripts/check_layers.py; its first two "
                    "columns should read:\n" + "\n".join(table())]
    return [f"{DOC}: no layer table (a line starting \"{TABLE_HEAD}\"); it should read:\n" + "\n".join(table())]


def library_name(layer, folders):
    """The layer's library suffix: its folder when it has one, else its name."""
    if len(folders) == 1:
        return folders[0].replace("/", "_")
    return re.sub(r"[^a-z0-9]+", "_", layer.lower()).strip("_")


def main(argv):
    args = argv[1:]
    if args[:1] == ["--table"]:
        print("\n".join(table()))
        return 0
    if args[:1] == ["--libraries"]:
        for name, folders in LAYERS:
            print(" ".join([library_name(name, folders), *folders]))
        return 0
    doc = args[:1] == ["--doc"]
    if doc:
        args = args[1:]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    stats = {}
    problems = check_doc(root) if doc else check(root, stats)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} fault(s) against the layer order", file=sys.stderr)
        return 1
    if stats:
        print(f"{stats['files']} files in {len(LAYERS)} layers: {stats['edges']} include links between "
              f"{stats['folders']} folders, all downward, no circle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
