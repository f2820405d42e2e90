#!/usr/bin/env python3
"""Checks that #include lines follow the layers of the tree (docs/architecture.md).

Layers, bottom up: the machine's core services, the machine, the console's devices,
compiled-code hosting, then the host side. A file may include headers of its own layer
and of the layers below it, never above. Inside machine/ the folders have an order of
their own, checked the same way. SDL's headers belong to the platform layer
(frontend/platform/) alone.

Usage: check_layers.py [repo root]   (exit status 1 and one line per violation)
"""
import os
import re
import sys

# Top-level folders by layer; anything not listed is host side.
LAYERS = [
    ("core", ["machine/core"]),
    ("machine", ["machine"]),
    ("devices", ["gpu", "devices"]),
    ("codegen", ["codegen"]),
]
HOST = "host"
LAYER_RANK = {name: i for i, (name, _) in enumerate(LAYERS)}
LAYER_RANK[HOST] = len(LAYERS)

# The machine's folders, bottom up. seams/ declares what the machine needs of the layers
# above; any machine folder may include it.
MACHINE_ORDER = ["core", "clock", "gte", "memory", "interrupts", "dma", "cpu", "kernel"]
MACHINE_ANYWHERE = {"seams"}
# Headers every layer and folder may include: the export linkage convention and the
# CPU context, whose paths the compiled-code ABI fixes, and the instruction encoding.
SHARED = {"machine/exported.h", "machine/cpu/cpu_state.h", "machine/cpu/r3000_opcodes.h"}

CHECKED_ROOTS = ["machine", "gpu", "devices", "codegen"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# SDL belongs to the platform layer alone.
SDL_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"](SDL[^>"]*)[>"]')
SDL_HOME = "frontend/platform/"
SKIPPED_DIRS = {"build", ".git", "third_party"}


def layer_of(path):
    for name, prefixes in LAYERS:
        for p in prefixes:
            if path == p or path.startswith(p + "/"):
                return name
    return HOST


def machine_folder(path):
    parts = path.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "machine" else None


def violation(src, inc):
    if inc in SHARED:
        return None
    src_layer, inc_layer = layer_of(src), layer_of(inc)
    if LAYER_RANK[inc_layer] > LAYER_RANK[src_layer]:
        return f"{src_layer} includes {inc_layer}"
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


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    for top in CHECKED_ROOTS:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if not f.endswith((".h", ".hpp", ".c", ".cc", ".cpp")):
                    continue
                full = os.path.join(dirpath, f)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as fh:
                    for n, line in enumerate(fh, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        inc = m.group(1)
                        if "/" not in inc:
                            continue  # a header beside the file
                        why = violation(rel, inc)
                        if why:
                            problems.append(f"{rel}:{n}: includes \"{inc}\": {why}")
    for dirpath, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
        for f in sorted(files):
            if not f.endswith((".h", ".hpp", ".c", ".cc", ".cpp")):
                continue
            full = os.path.join(dirpath, f)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            if rel.startswith(SDL_HOME):
                continue
            with open(full, encoding="utf-8", errors="replace") as fh:
                for n, line in enumerate(fh, 1):
                    m = SDL_INCLUDE.match(line)
                    if m:
                        problems.append(f"{rel}:{n}: includes <{m.group(1)}>: SDL outside {SDL_HOME}")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
