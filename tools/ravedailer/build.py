"""Compiler invocation: argument vectors only, never a shell."""

import concurrent.futures
import os
import shutil
import subprocess

CFLAGS = ["-std=gnu11", "-O2", "-fPIC", "-fvisibility=hidden", "-fwrapv", "-fno-strict-aliasing",
          "-Wno-unused-label", "-Wno-unused-variable", "-Wno-unused-but-set-variable"]
# Units of PGXP-tracked copies: they run only while precise geometry is on, where the hooks'
# calls dominate, so they are compiled at -Og, which takes the host compiler about a quarter
# less time than -O1 and half of -O2.
TRACKED_PREFIX = "rd_pgxp_"
TRACKED_OPT = "-Og"

# With GCC the compiled functions take -O1 and the few passes of -O2 that pay off on this
# code: hot paths laid out straight, caller-saved registers across the slow paths' calls,
# merged stores of the credit bytes and sibling calls. Of -O1 itself, the passes that cost the
# host compiler most for nothing go: points-to analysis and RTL dead-store elimination (the
# functions reach memory only through the context, the runtime's globals and guest RAM, which
# points-to cannot tell apart, and the tree-level dead-store pass already drops the credit
# stores a later one overwrites), and the dominator and constant-propagation passes over
# trees, whose work the RTL passes after them redo on this code. Full-redundancy elimination
# stays: it is what hands a context field just stored to the next read of it (without it, and
# without PRE, each such read waits on its store, and a call-heavy program ran 40 % slower).
# -O2's global CSE and partial redundancy elimination go too. Against the flags with them, in
# interleaved runs, the guest programs' loops run 2-5 % slower (cpu_mix, crc, sort; recursion
# as fast), and the host compiler takes about 44 % fewer instructions: the first compile of a
# title, and the background compile of its overlays, weigh more than those percent.
GCC_FAST = ["-O1", "-fcse-follow-jumps", "-fstore-merging", "-freorder-blocks-algorithm=stc", "-fcaller-saves",
            "-fpeephole2", "-foptimize-sibling-calls", "-fipa-ra", "-fno-tree-pta", "-fno-dse",
            "-fno-tree-dominator-opts", "-fno-tree-ccp", "-fno-tree-bit-ccp"]


def is_gcc(cc):
    """Whether cc is GCC (clang answers to gcc's name on some systems, and has no such param)."""
    try:
        out = subprocess.run([cc, "--version"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    except OSError:
        return False
    text = out.decode("utf-8", "replace").lower()
    return "free software foundation" in text and "clang" not in text


def cflags_for(src, gcc=False):
    flags = CFLAGS
    if os.path.basename(src).startswith(TRACKED_PREFIX):
        return [TRACKED_OPT if f == "-O2" else f for f in flags]
    if gcc:
        at = flags.index("-O2")
        return flags[:at] + GCC_FAST + flags[at + 1:]
    return flags


class BuildError(Exception):
    pass


def find_compiler(preferred=None):
    for name in ([preferred] if preferred else []) + [os.environ.get("CC"), "gcc", "cc"]:
        if name and shutil.which(name):
            return shutil.which(name)
    raise BuildError("no C compiler found (tried gcc and cc)")


def compiler_argv(cc):
    """The head of a compile's argument vector: the compiler, behind the compiler cache that
    VDZ_CC_LAUNCHER names (as CMake's compiler launcher) when that program exists."""
    launcher = os.environ.get("VDZ_CC_LAUNCHER", "")
    found = shutil.which(launcher) if launcher else None
    return [found, cc] if found else [cc]


def _run_one(argv, cwd):
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=cwd)
    if proc.returncode != 0:
        return "%s\n%s" % (" ".join(argv), proc.stdout.decode("utf-8", "replace")[-4000:])
    return None


def _run_many(cmds, jobs, cwd=None):
    """Runs the compiles, up to jobs at once: whichever finishes frees its slot for the next."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        failures = [f for f in pool.map(lambda argv: _run_one(argv, cwd), cmds) if f]
    if failures:
        raise BuildError("compile failed:\n" + failures[0])


def build_shared(cc, sources, include_dirs, out_path, jobs=None, obj_dir=None):
    """Compiles and links sources into out_path. obj_dir, a folder inside the sources' folder,
    takes the objects (a build that may run beside another of the same sources)."""
    jobs = jobs or max(1, min(8, os.cpu_count() or 1))
    # Compiles run inside the sources' folder with names relative to it, so that the same code
    # generated into another folder hashes the same for a compiler cache.
    src_dir = os.path.dirname(os.path.abspath(sources[0]))
    if any(os.path.dirname(os.path.abspath(s)) != src_dir for s in sources):
        src_dir = None
    incs = ["-I" + ("." if src_dir and os.path.abspath(d) == src_dir else os.path.abspath(d)) for d in include_dirs]
    head = compiler_argv(cc)
    gcc = is_gcc(cc)
    objs = []
    cmds = []
    for src in sources:
        obj = os.path.splitext(src)[0] + ".o"
        if obj_dir:
            obj = os.path.join(obj_dir, os.path.basename(obj))
        objs.append(obj)
        if src_dir:
            rel = os.path.relpath(obj, src_dir)
            cmds.append(head + cflags_for(src, gcc) + incs + ["-c", os.path.basename(src), "-o", rel])
        else:
            cmds.append(head + cflags_for(src, gcc) + incs + ["-c", src, "-o", obj])
    _run_many(cmds, jobs, cwd=src_dir)
    link = [cc, "-shared", "-fPIC", "-O2", "-o", out_path] + objs
    proc = subprocess.run(link, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        raise BuildError("link failed:\n%s\n%s" % (" ".join(link), proc.stdout.decode("utf-8", "replace")[-4000:]))
