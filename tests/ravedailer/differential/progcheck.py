#!/usr/bin/env python3
"""The random-program differential check: compiled code against the interpreter.

    progcheck.py batch  --shape S --seeds A-B --out DIR/NAME
        writes NAME.exe (one PS-X EXE holding every program) and NAME.programs (its manifest);
        --shape regressions writes the fixed programs of regressions.py instead
    progcheck.py check  --runner R --work DIR [--shapes S,..] [--seeds A-B] [--pieces N,..]
        generates batches, translates and compiles each with the generator, runs each program
        interpreted and compiled, and reports every difference (and shrinks the first ones)
    progcheck.py shrink --runner R --work DIR --shape S --seed N [--pieces N]
        cuts a program that differs down to the few instructions that still make it differ
    progcheck.py show   --shape S --seed N
        prints a program

check and shrink take --compiler tcc to build the shards with tcc (into the cache's tcc tier).
The interpreter is the oracle. Exit status: 0 no difference, 1 differences, 2 bad use, 77 the
compiler asked for is not installed (nothing checked).
"""

import argparse
import concurrent.futures
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guestgen  # noqa: E402
import regressions  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
GAME_ID = "random-programs"
PER_BATCH = 25
SKIPPED = 77
HALTED = set()  # programs both runs halted in on a guest fault (an overflow trap)


class UsageError(Exception):
    pass


def seed_range(text):
    try:
        lo, _, hi = text.partition("-")
        lo, hi = int(lo), int(hi or lo)
    except ValueError:
        raise UsageError("seeds must be A or A-B, not %r" % text)
    if hi < lo:
        raise UsageError("empty seed range %r" % text)
    return range(lo, hi + 1)


def write_batch(programs, stem, expectations=None):
    exe, lines = guestgen.batch_image(programs)
    if expectations:
        lines = [ln + " " + expectations(ln.split()[0]) for ln in lines]
    os.makedirs(os.path.dirname(os.path.abspath(stem)), exist_ok=True)
    for path, blob in ((stem + ".exe", exe), (stem + ".programs", ("\n".join(lines) + "\n").encode())):
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(blob)
        os.replace(tmp, path)


def translate(stem, piece_insns, jobs=1, compiler=None):
    """The batch's shard cache, as the generator writes it with compiler (gcc when None, else
    the generator's --compiler word); returns its root."""
    root = "%s.cache%d" % (stem, piece_insns)
    argv = [sys.executable, "-m", "tools.ravedailer", "generate", stem + ".exe", "--out", root,
            "--game-id", GAME_ID, "--include", REPO, "--piece-insns", str(piece_insns), "--jobs", str(jobs)]
    if compiler:
        argv += ["--compiler", compiler]
    env = dict(os.environ, PYTHONPATH=REPO, PYTHONDONTWRITEBYTECODE="1")
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=REPO)
    if proc.returncode != 0:
        raise RuntimeError("the generator failed on %s:\n%s" % (stem, proc.stdout.decode("utf-8", "replace")[-3000:]))
    return root


def run(runner, stem, root, names=()):
    """{program name: [difference, ...]} for the programs of a batch (only names, when given)."""
    argv = [runner, stem + ".exe", stem + ".programs", root, GAME_ID] + list(names)
    proc = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode not in (0, 1):
        raise RuntimeError("%s failed (%d):\n%s%s" % (runner, proc.returncode, proc.stdout.decode()[-2000:],
                                                     proc.stderr.decode()[-2000:]))
    out = {}
    current = None
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("ok "):
            name, _, halted = line[3:].partition(" ")
            out[name] = []
            if halted:
                HALTED.add(name)
            current = None
        elif line.startswith("diff "):
            current = line[5:]
            out[current] = []
        elif line.startswith("  ") and current:
            out[current].append(line.strip())
    return out


def check_one_batch(runner, work, shape, seeds, piece_insns, compiler=None):
    programs = [guestgen.generate(s, shape) for s in seeds]
    stem = os.path.join(work, "%s_%d_%d" % (shape, seeds[0], seeds[-1]))
    write_batch(programs, stem)
    root = translate(stem, piece_insns, compiler=compiler)
    results = run(runner, stem, root)
    missing = [p.name for p in programs if p.name not in results]
    for name in missing:
        results[name] = ["the runner gave no verdict"]
    return results


def differs(runner, work, prog, piece_insns, compiler=None):
    """The differences of one program alone (its own batch)."""
    d = tempfile.mkdtemp(prefix="shrink-", dir=work)
    stem = os.path.join(d, "p")
    write_batch([prog], stem)
    try:
        root = translate(stem, piece_insns, compiler=compiler)
    except RuntimeError:
        return []  # a cut the generator refuses is not the fault being chased
    diffs = run(runner, stem, root).get(prog.name, [])
    # A cut that breaks the program itself (the interpreter cannot run it) is no evidence.
    return [] if any(d.startswith("interpreted run:") for d in diffs) else diffs


# ---- shrinking ------------------------------------------------------------------------------------
def _elements(prog):
    """What the shrinker may cut, as groups of (function index, item index): a plain item alone;
    the parts of a call through a register, of a store into code and of a loop's counting
    together (a loop's body stays, run once)."""
    groups = []
    for f, (_, items) in enumerate(prog.functions):
        loop_init = None
        for k, it in enumerate(items):
            if isinstance(it, str):
                continue
            ins = it[0] if isinstance(it, tuple) else it
            if not ins.fixed:
                groups.append([(f, k)])
            elif ins.m == "la_hi" or (ins.m == "lui" and ins.smc):
                groups.append([(f, k), (f, k + 1), (f, k + 2)])
            elif ins.m == "ori" and ins.rt == guestgen.LOOP_REG and not ins.rs:
                loop_init = k
            elif isinstance(it, tuple) and ins.m == "bne" and ins.rs == guestgen.LOOP_REG and loop_init is not None:
                groups.append([(f, loop_init), (f, k - 1), (f, k)])
                loop_init = None
    return groups


def _without(prog, cut):
    """A copy of prog without the items in cut (labels stay, so every branch still resolves)."""
    cut = {e for group in cut for e in group}
    funcs = []
    for f, (label, items) in enumerate(prog.functions):
        funcs.append((label, [it for k, it in enumerate(items) if (f, k) not in cut]))
    return guestgen.Program(prog.name, prog.shape, funcs, prog.data, prog.regs)


def _simpler_delay_slots(prog):
    """Copies of prog each with one delay slot made a nop."""
    for f, (label, items) in enumerate(prog.functions):
        for k, it in enumerate(items):
            if isinstance(it, tuple) and it[1].m != "nop" and not it[1].fixed:
                funcs = [(lb, list(its)) for lb, its in prog.functions]
                funcs[f][1][k] = (it[0], guestgen.Ins("nop"))
                yield guestgen.Program(prog.name, prog.shape, funcs, prog.data, prog.regs)


def _without_unused_functions(prog):
    labels_used = set()
    for _, items in prog.functions:
        for it in items:
            for ins in (it if isinstance(it, tuple) else (it,)):
                if not isinstance(ins, str) and ins.label:
                    labels_used.add(ins.label)
    funcs = [fn for k, fn in enumerate(prog.functions) if k == 0 or fn[0] in labels_used]
    return guestgen.Program(prog.name, prog.shape, funcs, prog.data, prog.regs)


def shrink(runner, work, prog, piece_insns, jobs, log=print, compiler=None):
    """Delta debugging over the program's items: cuts chunks while the program still differs,
    trying the chunks of one size side by side."""
    if not differs(runner, work, prog, piece_insns, compiler):
        log("%s: no difference to shrink" % prog.name)
        return prog
    trials = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        n = 2
        while True:
            prog = _without_unused_functions(prog)
            elems = _elements(prog)
            if not elems:
                break
            n = min(n, len(elems))
            size = (len(elems) + n - 1) // n
            chunks = [elems[i:i + size] for i in range(0, len(elems), size)]
            candidates = [_without(prog, c) for c in chunks]
            trials += len(candidates)
            found = None
            verdicts = pool.map(lambda c: differs(runner, work, c, piece_insns, compiler), candidates)
            for cand, res in zip(candidates, verdicts):
                if res:
                    found = cand
                    break
            if found is not None:
                prog = found
                n = max(n - 1, 2)
                continue
            if size == 1:
                break
            n = min(len(elems), n * 2)
        # Delay slots that do not matter become nops.
        changed = True
        while changed:
            changed = False
            for cand in _simpler_delay_slots(prog):
                trials += 1
                if differs(runner, work, cand, piece_insns, compiler):
                    prog = cand
                    changed = True
                    break
    log("%s: shrunk to %d instructions in %d trials" % (prog.name, prog.instruction_count(), trials))
    return prog


# ---- commands ---------------------------------------------------------------------------------------
def cmd_batch(a):
    if a.shape == "regressions":
        write_batch([r.program() for r in regressions.REGRESSIONS], a.out, regressions.manifest_expectations)
        return 0
    seeds = seed_range(a.seeds)
    write_batch([guestgen.generate(s, a.shape) for s in seeds], a.out)
    return 0


def cmd_show(a):
    print(guestgen.generate(a.seed, a.shape).listing())
    return 0


def cmd_shrink(a):
    os.makedirs(a.work, exist_ok=True)
    prog = guestgen.generate(a.seed, a.shape)
    small = shrink(a.runner, a.work, prog, a.pieces, a.jobs, compiler=a.compiler)
    print(small.listing())
    for d in differs(a.runner, a.work, small, a.pieces, a.compiler):
        print("  " + d)
    return 0


def cmd_check(a):
    shapes = a.shapes.split(",")
    for s in shapes:
        if s not in guestgen.SHAPES:
            raise UsageError("unknown shape %r (one of %s)" % (s, ", ".join(guestgen.SHAPES)))
    pieces = [int(p) for p in a.pieces.split(",")]
    seeds = list(seed_range(a.seeds))
    os.makedirs(a.work, exist_ok=True)
    start, cpu0 = time.time(), _cpu()
    jobs = []
    for shape in shapes:
        for k in range(0, len(seeds), a.per_batch):
            for p in pieces:
                jobs.append((shape, seeds[k:k + a.per_batch], p))
    failures = []
    total = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        futures = {pool.submit(check_one_batch, a.runner, os.path.join(a.work, "pieces%d" % p), shape, s, p,
                               a.compiler):
                   (shape, s, p) for shape, s, p in jobs}
        for fut in concurrent.futures.as_completed(futures):
            shape, s, p = futures[fut]
            for name, diffs in sorted(fut.result().items()):
                total += 1
                if diffs:
                    failures.append((name, p, diffs))
    failures.sort()
    for name, p, diffs in failures:
        print("DIFF %s (pieces of %d instructions):" % (name, p))
        for d in diffs[:12]:
            print("    " + d)
    print("random programs%s: %d runs of %d programs (%s; seeds %s; pieces %s): %d differ, %d halted on an "
          "overflow trap in both runs; %.0f s, %.0f s of CPU"
          % (" built with " + a.compiler if a.compiler else "", total, len(seeds) * len(shapes), ",".join(shapes),
             a.seeds, a.pieces, len(failures), len(HALTED), time.time() - start, _cpu() - cpu0))
    for name, p, _ in failures[:a.shrink]:
        shape, seed = name.rsplit("_", 1)
        print("\nshrinking %s (pieces of %d instructions):" % (name, p))
        small = shrink(a.runner, a.work, guestgen.generate(int(seed), shape), p, a.jobs, compiler=a.compiler)
        print(small.listing())
        for d in differs(a.runner, a.work, small, p, a.compiler):
            print("    " + d)
    return 1 if failures else 0


def _cpu():
    me, kids = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    return me.ru_utime + me.ru_stime + kids.ru_utime + kids.ru_stime


def main(argv):
    p = argparse.ArgumentParser(prog="progcheck.py", description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="command", required=True)
    b = sub.add_parser("batch")
    b.add_argument("--shape", required=True, choices=guestgen.SHAPES + ("regressions",),
                   help="a shape of random programs, or the fixed regression programs")
    b.add_argument("--seeds", default="0")
    b.add_argument("--out", required=True, help="path stem of the EXE and its manifest")
    s = sub.add_parser("show")
    s.add_argument("--shape", required=True, choices=guestgen.SHAPES)
    s.add_argument("--seed", required=True, type=int)
    for name in ("check", "shrink"):
        c = sub.add_parser(name)
        c.add_argument("--runner", required=True, help="the random_program_runner program")
        c.add_argument("--work", required=True, help="folder for batches and their caches")
        c.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
        c.add_argument("--compiler", choices=("gcc", "tcc"),
                       help="build the shards with this kind of compiler (default: the generator's, gcc)")
        if name == "check":
            c.add_argument("--shapes", default=",".join(guestgen.SHAPES))
            c.add_argument("--seeds", default="0-99")
            c.add_argument("--pieces", default="0,12", help="piece sizes to translate with (0: whole functions)")
            c.add_argument("--per-batch", type=int, default=PER_BATCH)
            c.add_argument("--shrink", type=int, default=1, help="how many differing programs to shrink")
        else:
            c.add_argument("--shape", required=True, choices=guestgen.SHAPES)
            c.add_argument("--seed", required=True, type=int)
            c.add_argument("--pieces", type=int, default=0)
    a = p.parse_args(argv)
    if getattr(a, "compiler", None) == "tcc" and not shutil.which("tcc"):
        sys.stderr.write("progcheck: no tcc on PATH: the shards tcc builds are not checked (skipped)\n")
        return SKIPPED
    try:
        return {"batch": cmd_batch, "show": cmd_show, "check": cmd_check, "shrink": cmd_shrink}[a.command](a)
    except UsageError as e:
        sys.stderr.write("progcheck: %s\n" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
