"""The walk the source checks share: every file of the tree in sorted order, relative to
the root with "/" between names, leaving out the given top-level folders, build folders and
.git."""
import os


def files(root, skipped_top=()):
    """(relative path, absolute path) of each file."""
    for dirpath, dirs, names in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel_dir == ".":
            dirs[:] = sorted(d for d in dirs if d not in skipped_top and d != ".git" and not d.startswith("build"))
            rel_dir = ""
        else:
            dirs.sort()
        for f in sorted(names):
            yield (f"{rel_dir}/{f}" if rel_dir else f), os.path.join(dirpath, f)


def paths(root, skipped_top=()):
    """Every file and folder, relative to root."""
    out = []
    for rel, _ in files(root, skipped_top):
        out.append(rel)
        parts = rel.split("/")
        for i in range(1, len(parts)):
            out.append("/".join(parts[:i]))
    return sorted(set(out))
