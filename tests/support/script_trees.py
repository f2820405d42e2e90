"""Runs one of scripts/ over a small tree a test writes: the tree's files by relative path,
the script's arguments before the root; gives the exit status and what it printed."""
import os
import subprocess
import sys
import tempfile

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")


def run_over_tree(script, files, *args):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as fh:
                fh.write(text)
        r = subprocess.run([sys.executable, os.path.join(SCRIPTS, script), *args, root], capture_output=True,
                           text=True)
        return r.returncode, r.stdout
