"""Compiler invocation: argument vectors only, never a shell."""

import os
import shutil
import subprocess

CFLAGS = ["-std=gnu11", "-O2", "-fPIC", "-fvisibility=hidden", "-fwrapv", "-fno-strict-aliasing",
          "-Wno-unused-label", "-Wno-unused-variable", "-Wno-unused-but-set-variable"]


class BuildError(Exception):
    pass


def find_compiler(preferred=None):
    for name in ([preferred] if preferred else []) + [os.environ.get("CC"), "gcc", "cc"]:
        if name and shutil.which(name):
            return shutil.which(name)
    raise BuildError("no C compiler found (tried gcc and cc)")


def _run_many(cmds, jobs):
    running = []
    failures = []
    queue = list(cmds)
    while queue or running:
        while queue and len(running) < jobs:
            argv = queue.pop(0)
            running.append((argv, subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)))
        argv, proc = running.pop(0)
        out, _ = proc.communicate()
        if proc.returncode != 0:
            failures.append("%s\n%s" % (" ".join(argv), out.decode("utf-8", "replace")[-4000:]))
    if failures:
        raise BuildError("compile failed:\n" + failures[0])


def build_shared(cc, sources, include_dirs, out_path, jobs=None):
    jobs = jobs or max(1, min(8, os.cpu_count() or 1))
    incs = ["-I" + d for d in include_dirs]
    objs = []
    cmds = []
    for src in sources:
        obj = os.path.splitext(src)[0] + ".o"
        objs.append(obj)
        cmds.append([cc] + CFLAGS + incs + ["-c", src, "-o", obj])
    _run_many(cmds, jobs)
    link = [cc, "-shared", "-fPIC", "-O2", "-o", out_path] + objs
    proc = subprocess.run(link, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        raise BuildError("link failed:\n%s\n%s" % (" ".join(link), proc.stdout.decode("utf-8", "replace")[-4000:]))
