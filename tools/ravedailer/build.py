"""Compiler invocation: argument vectors only, never a shell."""

import collections
import heapq
import itertools
import os
import shutil
import subprocess
import threading

CFLAGS = ["-std=gnu11", "-O2", "-fPIC", "-fvisibility=hidden", "-fwrapv", "-fno-strict-aliasing",
          "-Wno-unused-label", "-Wno-unused-variable", "-Wno-unused-but-set-variable"]
# Units of PGXP-tracked copies: they run only while precise geometry is on, where the hooks'
# calls dominate. tcc builds them when one is at hand (tracked_compiler): on the demo it takes
# 0.07 s of CPU where gcc -Og takes 6.0 s (-O0 4.1 s), and a run with precise geometry on costs
# 11 % more host instructions than with the -Og copies (-O0 7 %), as against the 56 % of the
# interpreted stretch the shard runs until its companion is bound. Without tcc, gcc builds them
# at -Og, which takes it about a quarter less time than -O1 and half of -O2.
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


# tcc takes the sources as they are: it has no optimiser to steer, its code is position-
# independent anyway, and it lays out no symbol visibility (the loader opens each shard on its
# own, and the link binds the shard's own names to itself).
TCC_CFLAGS = ["-fPIC"]
TCC_LINK = ["-shared", "-Wl,-Bsymbolic"]


def _version_text(cc, flag):
    try:
        out = subprocess.run([cc, flag], stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    except OSError:
        return ""
    return out.decode("utf-8", "replace").lower()


def is_tcc(cc):
    """Whether cc is the Tiny C Compiler (whatever its file is called)."""
    return "tcc version" in _version_text(cc, "-v")


def compiler_kind(cc):
    """"tcc" for the Tiny C Compiler, else "gcc": the cache tier a shard built with cc goes to."""
    return "tcc" if is_tcc(cc) else "gcc"


def is_gcc(cc):
    """Whether cc is GCC (clang answers to gcc's name on some systems, and has no such param)."""
    text = _version_text(cc, "--version")
    return "free software foundation" in text and "clang" not in text


def cflags_for(src, gcc=False, tcc=False):
    if tcc:
        return TCC_CFLAGS
    flags = CFLAGS
    if os.path.basename(src).startswith(TRACKED_PREFIX):
        return [TRACKED_OPT if f == "-O2" else f for f in flags]
    if gcc:
        at = flags.index("-O2")
        return flags[:at] + GCC_FAST + flags[at + 1:]
    return flags


class BuildError(Exception):
    pass


def find_compiler(preferred=None, kind=None):
    """preferred (--cc) when given, else CC, gcc or cc; with kind "tcc", preferred else tcc."""
    if kind == "tcc":
        names = [preferred or "tcc"]
    else:
        names = ([preferred] if preferred else []) + [os.environ.get("CC"), "gcc", "cc"]
    for name in names:
        if name and shutil.which(name):
            return shutil.which(name)
    raise BuildError("no C compiler found (tried %s)" % " and ".join(n for n in names if n))


def find_tcc(preferred=None):
    """preferred (a path or a name on PATH) when it is tcc, else tcc from PATH, else None."""
    for name in ([preferred] if preferred else []) + ["tcc"]:
        found = shutil.which(name)
        if found and is_tcc(found):
            return found
    return None


def tracked_compiler(tcc=None, fallback=None):
    """The compiler of a shard's PGXP-tracked copies: tcc when one is at hand (tcc, else PATH),
    else fallback or the one find_compiler finds."""
    return find_tcc(tcc) or find_compiler(fallback)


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


def default_jobs(jobs=None):
    """--jobs when given, else every core this process may run on."""
    if jobs:
        return max(1, jobs)
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):  # no affinity masks here (macOS)
        return max(1, os.cpu_count() or 1)


def run_slots(producers, jobs, cwd=None, on_compiled=None):
    """Runs the producers and the compiles they hand over on up to jobs slots at once. A
    producer (a callable) writes sources and returns their compiles as (size, name, argv). A
    free slot takes the largest ready compile, else the next producer: a unit compiles as soon
    as it is written, and the biggest go first so that the last to finish is a small one.
    on_compiled(name, done) runs, in order, after each compile."""
    cond = threading.Condition()
    todo = collections.deque(producers)
    ready = []
    order = itertools.count()
    state = {"making": 0, "done": 0}
    failures = []

    def take():
        with cond:
            while not failures:
                if ready:
                    return heapq.heappop(ready)[2:]
                if todo:
                    state["making"] += 1
                    return (None, todo.popleft())
                if not state["making"]:
                    return None
                cond.wait()
            return None

    def slot():
        while True:
            job = take()
            if job is None:
                return
            name, work = job
            try:
                made = work() if name is None else _run_one(work, cwd)
            except BaseException as e:  # noqa: B036 - handed to the caller's thread
                with cond:
                    failures.append(e)
                    cond.notify_all()
                return
            with cond:
                if name is None:
                    state["making"] -= 1
                    for size, unit, argv in made:
                        heapq.heappush(ready, (-size, next(order), unit, argv))
                elif made:
                    failures.append(BuildError("compile failed:\n" + made))
                else:
                    state["done"] += 1
                    if on_compiled:
                        on_compiled(name, state["done"])
                cond.notify_all()

    threads = [threading.Thread(target=slot, daemon=True) for _ in range(max(1, jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise failures[0]


def _run_many(cmds, jobs, cwd=None):
    """Runs the compiles, up to jobs at once: whichever finishes frees its slot for the next."""
    run_slots([lambda: [(0, argv[-1], argv) for argv in cmds]], jobs, cwd)


class Compiles:
    """Compile commands for sources of one folder, and the link of their objects. Compiles run
    inside the sources' folder with names relative to it, so that the same code generated into
    another folder hashes the same for a compiler cache. obj_dir, a folder inside the sources'
    folder, takes the objects (a build that may run beside another of the same sources)."""

    def __init__(self, cc, include_dirs, sources_dir, obj_dir=None):
        self.cc = cc
        self.src_dir = os.path.abspath(sources_dir) if sources_dir else None
        self.incs = ["-I" + ("." if self.src_dir and os.path.abspath(d) == self.src_dir else os.path.abspath(d))
                     for d in include_dirs]
        self.tcc = is_tcc(cc)
        # A tcc compile takes less time than the compiler cache's look-up.
        self.head = [cc] if self.tcc else compiler_argv(cc)
        self.gcc = not self.tcc and is_gcc(cc)
        self.obj_dir = obj_dir

    def obj_of(self, src):
        obj = os.path.splitext(src)[0] + ".o"
        return os.path.join(self.obj_dir, os.path.basename(obj)) if self.obj_dir else obj

    def argv(self, src):
        obj = self.obj_of(src)
        if self.src_dir and os.path.dirname(os.path.abspath(src)) == self.src_dir:
            src, obj = os.path.basename(src), os.path.relpath(obj, self.src_dir)
        return self.head + cflags_for(src, self.gcc, self.tcc) + self.incs + ["-c", src, "-o", obj]

    def job(self, src):
        """The compile of src as run_slots takes it."""
        return (os.path.getsize(src), os.path.basename(src), self.argv(src))

    def link(self, sources, out_path):
        """Links the objects of sources, in their order, into out_path."""
        flags = TCC_LINK if self.tcc else ["-shared", "-fPIC", "-O2"]
        link = [self.cc] + flags + ["-o", out_path] + [self.obj_of(s) for s in sources]
        proc = subprocess.run(link, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if proc.returncode != 0:
            raise BuildError("link failed:\n%s\n%s" % (" ".join(link), proc.stdout.decode("utf-8", "replace")[-4000:]))


def build_shared(cc, sources, include_dirs, out_path, jobs=None, obj_dir=None, on_compiled=None):
    """Compiles and links sources into out_path, on every core unless jobs says otherwise.
    on_compiled(name, done) follows each compile."""
    src_dir = os.path.dirname(os.path.abspath(sources[0]))
    if any(os.path.dirname(os.path.abspath(s)) != src_dir for s in sources):
        src_dir = None
    compiles = Compiles(cc, include_dirs, src_dir, obj_dir)
    run_slots([lambda: [compiles.job(s) for s in sources]], default_jobs(jobs), src_dir, on_compiled)
    compiles.link(sources, out_path)
