#!/usr/bin/env python3
"""Lists every environment switch the program reads, by the file that defines it (the
switch tables, machine/core/env_switches.* and *_switches.cpp; a psx::env::Switch defined
elsewhere, which scripts/check_standins.py refuses, would still be listed under its file),
as the body of docs/environment.md.

Usage: list_switches.py [repo root]            prints the list
       list_switches.py --check [repo root]    exit status 1 when docs/environment.md
                                               does not hold that list
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_tree  # noqa: E402

SKIPPED_TOP = {"build", ".git", "third_party", "tests", "bench", "fuzz", "tools"}
SOURCES = (".cpp", ".cc", ".c")
NAME = re.compile(r'"([A-Z][A-Z0-9_]{2,})"')
BEGIN = "<!-- switch list: scripts/list_switches.py writes what follows -->"
END = "<!-- end of switch list -->"


def tables(root):
    return [rel for rel, _ in source_tree.files(root, SKIPPED_TOP) if rel.endswith(SOURCES)]


def is_table(rel):
    return rel.endswith("_switches.cpp") or rel == "machine/core/env_switches.cpp"


def switch_names(path, table):
    """The quoted upper-case names a file defines switches for, in their order, once each:
    in a table, where the line opens braces or a call before the name; elsewhere, only on
    a line that defines a Switch<...>."""
    names = []
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            if line.lstrip().startswith("//"):
                continue
            if not table and "Switch<" not in line:
                continue
            for m in NAME.finditer(line):
                before = line[: m.start()]
                if "{" not in before and "(" not in before:
                    continue
                if m.group(1) not in names:
                    names.append(m.group(1))
    return names


def listing(root):
    lines = [BEGIN, ""]
    seen = set()
    for rel in tables(root):
        names = switch_names(os.path.join(root, rel), is_table(rel))
        if not names:
            continue
        seen.update(names)
        lines.append(f"- `{rel}`: " + ", ".join(f"`{n}`" for n in names))
    lines += ["", f"{len(seen)} names in all (a few are read by more than one table).", END]
    return "\n".join(lines) + "\n"


def main():
    args = sys.argv[1:]
    check = args[:1] == ["--check"]
    if check:
        args = args[1:]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    text = listing(root)
    if not check:
        sys.stdout.write(text)
        return 0
    page = os.path.join(root, "docs", "environment.md")
    try:
        with open(page, encoding="utf-8") as fh:
            held = fh.read()
    except OSError as e:
        print(f"list_switches: cannot read docs/environment.md: {e}")
        return 1
    start, end = held.find(BEGIN), held.find(END)
    if start < 0 or end < 0 or held[start : end + len(END)] + "\n" != text:
        print("list_switches: docs/environment.md does not list the switch tables as they are; "
              "rerun: python3 scripts/list_switches.py > list and paste it between the markers")
        return 1
    print("list_switches: docs/environment.md lists every switch")
    return 0


if __name__ == "__main__":
    sys.exit(main())
