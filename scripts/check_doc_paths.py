#!/usr/bin/env python3
"""Checks that the documents name only files that exist: README.md, every page of docs/
and every folder's README.md.

A backticked word is a file reference when it holds a "/" or ends in a file extension
(`machine/cpu/predecode.cpp`, `gl_batch*`, `moderation_list.*`, `docs/images/demo.png`);
so is the target of a Markdown link or picture. It must match a file or folder of the
tree: from the repo root, from the page's folder, or as the tail of a path in the tree
(a short name after its folder was named: `seams/seam_tables.cpp`, `gl_swap.cpp`). "*"
matches within a name.

Not checked: words under build*/ (the build makes them), with a placeholder (<...>), a
space, "$", "=" or "::", options (-x), URLs, GoogleTest filters (`CpuState.*`), and names
the running program makes beside itself, which the pages write in double quotes instead
of backticks.

Usage: check_doc_paths.py [repo root]   (exit status 1 and one line per missing name)
"""
import fnmatch
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_tree  # noqa: E402

SKIPPED_TOP = {".git", "third_party", "node_modules"}
BACKTICKED = re.compile(r"`([^`\n]+)`")
LINK = re.compile(r"!?\[[^\]\n]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^\s*```")
# A word without a "/" is a file name when it ends in one of these (or in ".*").
EXTENSIONS = ("c", "cc", "cpp", "h", "hpp", "S", "py", "sh", "md", "txt", "toml", "ini", "json", "png",
              "cmake", "ld", "yaml", "glsl", "vert", "frag", "comp", "cfg", "dict", "pst", "cue", "chd", "bin")
EXTENSION = re.compile(r"\.(?:" + "|".join(EXTENSIONS) + r"|\*)$")
# GoogleTest filters (`CpuState.*`), not files.
TEST_FILTER = re.compile(r"^[A-Z][A-Za-z0-9_*]*\.\*$")
NOT_A_NAME = re.compile(r"[<>\s$=(){}\[\]\"',]|::|^-|^[a-z]+:|^#|^\.")


def documents(root):
    """README.md, docs/**/*.md and each folder's README.md, relative to root."""
    return [rel for rel, _ in source_tree.files(root, SKIPPED_TOP)
            if rel.endswith("/README.md") or rel == "README.md" or (rel.startswith("docs/") and rel.endswith(".md"))]


def references(text):
    """(line number, word) of each file reference outside fenced blocks."""
    out = []
    fenced = False
    for n, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced:
            continue
        for m in LINK.finditer(line):
            out.append((n, m.group(1).split("#")[0]))
        for m in BACKTICKED.finditer(line):
            word = m.group(1).strip().rstrip(",;:")
            if NOT_A_NAME.search(word) or word.startswith("build"):
                continue
            if "/" not in word and not EXTENSION.search(word):
                continue
            if TEST_FILTER.match(word):
                continue
            out.append((n, word))
    return out


def exists(word, page_dir, root, paths):
    word = word.rstrip("/")
    if not word or word.startswith("build"):
        return True
    if "*" not in word:
        for base in (root, os.path.join(root, page_dir)):
            if os.path.exists(os.path.join(base, word)):
                return True
    pattern = word if "*" in word else None
    for p in paths:
        if pattern:
            if fnmatch.fnmatchcase(p, pattern) or fnmatch.fnmatchcase(p, "*/" + pattern) or \
                    fnmatch.fnmatchcase(p, f"{page_dir}/{pattern}"):
                # "*" stays inside one name: the match may not cross a "/" the word lacks.
                tail = "/".join(p.split("/")[-(word.count("/") + 1):])
                if fnmatch.fnmatchcase(tail, pattern) and tail.count("/") == word.count("/"):
                    return True
        elif p == word or p.endswith("/" + word):
            return True
    return False


def findings(root):
    paths = source_tree.paths(root, SKIPPED_TOP)
    out = []
    for doc in documents(root):
        with open(os.path.join(root, doc), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        page_dir = os.path.dirname(doc)
        for n, word in references(text):
            if word.startswith(("http:", "https:", "mailto:")):
                continue
            if not exists(word, page_dir, root, paths):
                out.append(f"{doc}:{n}: names `{word}`, which is not in the tree")
    return out


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = findings(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_doc_paths: {len(problems)} missing name(s)")
        return 1
    print(f"check_doc_paths: {len(documents(root))} documents, every name found")
    return 0


if __name__ == "__main__":
    sys.exit(main())
