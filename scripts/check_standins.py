#!/usr/bin/env python3
"""Checks two rules of the source tree (docs/architecture.md, "Stand-ins" and "Adding an
environment switch"):

- Bodies that stand in for a subsystem not written yet live in that subsystem's
  *_standin.cpp: no other source says "not built", except the texts listed in
  FIXED_TEXTS, which the program prints as they are.
- The environment is read only by the switch helper (machine/core/env_switches.*) and
  the switch tables (*_switches.cpp): nowhere else calls getenv or psx::env::text/string,
  nor defines a psx::env::Switch or NamedSwitch (by its own name or a `using` alias of it);
  elsewhere a switch is only declared (extern, a member, a reference) and read with get().

Tests, benchmarks, fuzz targets and tools are not checked.

Usage: check_standins.py [repo root]   (exit status 1 and one line per finding)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_tree  # noqa: E402

SKIPPED_TOP = {"build", ".git", "third_party", "tests", "bench", "fuzz", "tools"}
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
NOT_BUILT = re.compile(r"not built", re.IGNORECASE)
# Messages whose exact wording the program's behaviour fixes.
FIXED_TEXTS = ['"not built yet"']
ENV_READ = re.compile(r"\b(?:SDL_getenv|secure_getenv|getenv)\s*\(|\benv::(?:text|string)\s*\(")
ENV_HELPER = {"machine/core/env_switches.h", "machine/core/env_switches.cpp"}
# A Switch type, then the object's name and its initialiser: a definition, not a declaration.
SWITCH_TYPE = r"\b(?:Named)?Switch\s*<"
SWITCH_ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*[\w:\s]*" + SWITCH_TYPE)
QUOTED_NAME = re.compile(r'"([A-Za-z_][A-Za-z0-9_]*)"')


def is_standin(rel):
    return rel.endswith("_standin.cpp")


def is_switch_table(rel):
    return rel in ENV_HELPER or os.path.basename(rel).endswith("_switches.cpp")


def sources(root):
    for rel, path in source_tree.files(root, SKIPPED_TOP):
        if rel.endswith(SOURCES):
            with open(path, encoding="utf-8", errors="replace") as fh:
                yield rel, fh.read().splitlines()


def switch_definition(aliases):
    """The pattern of a line that defines a switch: its type (Switch<...>, NamedSwitch<...>
    or an alias of either), the object's name, then "{" or "(" opening its initialiser."""
    types = [SWITCH_TYPE + r"[^;{}()]*>"] + [rf"\b{re.escape(a)}\b" for a in sorted(aliases)]
    return re.compile(r"(?:" + "|".join(types) + r")\s*(\w+)\s*[{(]")


def switch_named(lines, n, obj):
    """The variable a definition starting on line n names: the first quoted name on that
    line or the next two (an initialiser may wrap), else the C++ object's name."""
    for line in lines[n - 1 : n + 2]:
        m = QUOTED_NAME.search(line)
        if m:
            return m.group(1)
    return obj


def findings(root):
    files = list(sources(root))
    aliases = {m.group(1) for _, lines in files for line in lines for m in SWITCH_ALIAS.finditer(line)}
    defines = switch_definition(aliases)
    out = []
    for rel, lines in files:
        for n, line in enumerate(lines, 1):
            if not is_standin(rel) and NOT_BUILT.search(line):
                if not any(t in line for t in FIXED_TEXTS):
                    out.append(f"{rel}:{n}: says \"not built\" outside a stand-in file")
            if is_switch_table(rel):
                continue
            read = ENV_READ.search(line)
            if read:
                m = QUOTED_NAME.match(line[read.end() :].lstrip())
                what = f' "{m.group(1)}"' if m else ""
                out.append(f"{rel}:{n}: reads{what} from the environment outside the switch tables")
            d = defines.search(line)
            if d:
                out.append(f'{rel}:{n}: defines switch "{switch_named(lines, n, d.group(1))}" outside the switch tables')
    return out


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = findings(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} finding(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
