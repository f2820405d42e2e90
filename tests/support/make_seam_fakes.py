#!/usr/bin/env python3
"""Writes the fakes a machine-core test program links instead of the layers above it.

Exported C names the machine core (machine/, gpu/, devices/, codegen/) calls but only a higher
layer defines are listed in scripts/link_layers_allowed.txt with their layer pair (none is
left: the core calls up through seam tables). A program that links only the core's layer
libraries gets each listed name from here: a function returns its type's zero value and does nothing, a variable starts zeroed,
which is what the core sees when no higher layer has armed anything. The definitions are
made from the seam headers' own declarations and compiled beside them, so a prototype that
drifts stops the build.

Usage: make_seam_fakes.py <out.cpp> <allowed list> <hand-written fakes> <header>...
Names the hand-written file mentions (those whose idle answer is not zero) are left to it.
"""
import os
import re
import sys

CORE = {"core services", "machine", "GPU", "devices", "compiled-code hosting"}
ENTRY = re.compile(r"^\s*(\S+)\s*#\s*(.+?)\s*->\s*(.+?)\s*$")


def wanted(allowed_path):
    """Names the core needs of a layer above it."""
    names = set()
    with open(allowed_path, encoding="utf-8") as fh:
        for line in fh:
            m = ENTRY.match(line)
            if m and m.group(2) in CORE and m.group(3) not in CORE:
                names.add(m.group(1))
    return names


def declarations(path):
    """(name, statement) of every PSX_EXPORT declaration in a header."""
    with open(path, encoding="utf-8") as fh:
        text = fh.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    out = []
    for stmt in re.findall(r"PSX_EXPORT\s+([^;{}]*);", text):
        stmt = " ".join(stmt.split())
        if stmt.startswith("extern "):
            decl = stmt[len("extern "):]
            # A function-pointer variable names itself inside "(*name)".
            m = re.search(r"\(\s*\*\s*(\w+)\s*\)", decl) or re.search(r"(\w+)\s*(\[[^\]]*\])?$", decl)
            out.append((m.group(1), f"{decl} = {{}};"))
            continue
        m = re.match(r"^(.*?)\b(\w+)\s*\((.*)\)$", stmt)
        if not m:
            raise SystemExit(f"{path}: cannot read \"{stmt}\"")
        ret, name, params = m.group(1).strip(), m.group(2), m.group(3)
        body = "{}" if ret == "void" else "{ return {}; }"
        # Unnamed parameters keep the definition free of unused-parameter warnings.
        out.append((name, f"{ret} {name}({params}) {body}"))
    return out


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    out_path, allowed_path, hand_path, headers = argv[1], argv[2], argv[3], argv[4:]
    with open(hand_path, encoding="utf-8") as fh:
        by_hand = set(re.findall(r"\w+", fh.read()))
    need = wanted(allowed_path) - by_hand
    lines = ["// Made by tests/support/make_seam_fakes.py: zero answers for the layers above the core.",
             "#include <cstdint>"]
    lines += [f'#include "{h}"' for h in headers]
    found = set()
    for h in headers:
        for name, definition in declarations(h):
            if name in need and name not in found:
                found.add(name)
                lines.append(definition)
    text = "\n".join(lines) + "\n"
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as fh:
        fh.write(text)
    os.replace(tmp, out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
