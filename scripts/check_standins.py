#!/usr/bin/env python3
"""Checks two rules of the source tree (docs/architecture.md, "Stand-ins" and "Adding an
environment switch"):

- Bodies that stand in for a subsystem not written yet live in that subsystem's
  *_standin.cpp: no other source says "not built", except the texts listed in
  FIXED_TEXTS, which the program prints as they are.
- The environment is read only by the switch helper (machine/core/env_switches.*) and
  the switch tables (*_switches.cpp): nowhere else calls getenv or psx::env::text/string.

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


def is_standin(rel):
    return rel.endswith("_standin.cpp")


def is_switch_table(rel):
    return rel in ENV_HELPER or os.path.basename(rel).endswith("_switches.cpp")


def findings(root):
    out = []
    for rel, path in source_tree.files(root, SKIPPED_TOP):
        if not rel.endswith(SOURCES):
            continue
        with open(path, encoding="utf-8", errors="replace") as fh:
            for n, line in enumerate(fh, 1):
                if not is_standin(rel) and NOT_BUILT.search(line):
                    if not any(t in line for t in FIXED_TEXTS):
                        out.append(f"{rel}:{n}: says \"not built\" outside a stand-in file")
                if not is_switch_table(rel) and ENV_READ.search(line):
                    out.append(f"{rel}:{n}: reads the environment outside the switch tables")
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
