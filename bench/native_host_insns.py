#!/usr/bin/env python3
"""Host instructions per guest instruction of the guest programs' compiled code and of the
predecoded interpreter, counted by callgrind: what bench_native_vs_interpreted times, without
the machine's noise.

Each program runs natively, interpreted (decoded pages, no library loaded) and as the same C
compiled for the host under callgrind twice, briefly and longer: the difference over the difference of their
runs is one run's cost, without what only the first run pays (binding the library, what the
loader keeps). Prints, per program: host instructions per run natively and for the host C,
their ratio, native host instructions per guest instruction, and the same two for the
interpreted run (the guest count is the benchmark's own, of one interpreted run). The
interpreted run is the benchmark's interpreted_alone: its other interpreted modes keep the
shard cache loaded with native execution off, whose look-ups at every dispatch are not the
interpreter's.

    python3 bench/native_host_insns.py [--bench build/bench/bench_native_vs_interpreted]
        [--programs cpu_mix_O2,arith_O2,...] [--json]
    python3 bench/native_host_insns.py --entry-hook [--bench ...]
    python3 bench/native_host_insns.py --untimed [--programs ...] [--json]

--compiler tcc runs the native rows from shards built with tcc (the cache's tcc tier).

--untimed also runs each program from shards whose timing-model steps do nothing but add the
instructions' plain cycles: the base cycles' credits, the instruction cache's lines, the load
credits and their commits, the per-register credit clears and the multiply/divide waits. The
program's result is the same, its cycles are not. It prints what the timing model costs compiled
code (its share of the native run) and what the rest leaves: the floor that making the timing
model cheaper cannot go below. The shards come from a copy of the generator and its header,
made in a scratch root (VDZ_BENCH_SOURCE_DIR).

--entry-hook prints instead what one installed mod entry hook costs compiled code per call:
recursion_O2 from shards whose game.toml lists fib's entry, run with no hook installed and
with one plugin hook on fib, the difference of their runs over the hook's calls; and what the
listed entry's gate costs a run with no hook (listed less the plain native run).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["cpu_mix_O2", "arith_O2", "memory_O2", "recursion_O2", "sort_O2", "crc_O2"]


# The entry hook's calls per run each benchmark reported (its entry_calls counter).
ENTRY_CALLS = {}
# The benchmark's environment: which compiler builds its shards.
ENV = dict(os.environ)
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The untimed shards' steps of the timing model: each becomes its instructions' plain cycles (or
# nothing). Every name must still be a macro of the header; a new step of the model goes here.
UNTIMED_STEPS = {
    "RD_SEG_Y(n, hit, first, learn, ...)": "do { cyc += (n); } while (0)",
    "RD_SEG_XK(n, m, rest, hit, first, ...)": "do { cyc += (n); } while (0)",
    "RD_SEG_FRESH(s, a, n, hit)": "(cyc += (n), 1)",
    "RD_BASE()": "(++cyc)",
    "RD_BASE_K()": "(++cyc)",
    "RD_FETCH(p)": "((void)0)",
    "RD_FETCH_B(p, b)": "((void)0)",
    "RD_FETCH_BASE_K(p, b)": "(++cyc)",
    "RD_HIT(p)": "1",
    "RD_COMMIT_CREDIT(rt)": "((void)0)",
    "RD_COMMIT_FRESH(s)": "((void)0)",
    "RD_COMMIT_IDLE()": "((void)0)",
    "RD_COMMIT_JOIN(rt)": "((void)0)",
    "RD_COMMIT_JOIN_AHEAD(rt)": "((void)0)",
    "RD_LEARN_NO_CREDIT_AT_EDGE()": "((void)0)",
    "RD_RAM_LOAD_STEPS(rt, deps, extra)": "(cyc += 1u + (extra))",
    "RD_RAM_LOAD_STEPS_K(rt, deps, extra)": "(cyc += 1u + (extra))",
    "RD_RAM_LOAD_STEPS_KQ(rt, deps, extra)": "(cyc += 1u + (extra))",
    "RD_RAM_LOAD_STEPS_AFTER(rt, deps, s, x, steps)": "(cyc += 1u + (x))",
    "RD_LOAD_CHAIN(n, x, s, rt)": "(cyc += (n) + (x))",
    "RD_MULDIV_SET(lat)": "((void)0)",
    "RD_MULDIV_SET_K(lat)": "((void)0)",
    "RD_MULDIV_STALL()": "((void)0)",
    "RD_MULDIV_STALL_K()": "((void)0)",
    "RD_MULDIV_READ_AGAIN()": "((void)0)",
}
# Where the generator writes the in-line credit clears, and what the untimed copy writes instead.
UNTIMED_CLEARS = [
    ("tools/ravedailer/emit.py", 'out += ["    ctx->ld_credit[%d] = 0;" % r for r in clears]', "pass"),
    ("tools/ravedailer/timing.py", "return [_CLEAR_TEXT[r] for r in _named_regs(reg_mask(i)) if r not in zero]",
     "return []"),
]


def untimed_root(work):
    """A source root for the benchmark's generator: this tree, with copies of the generator and
    the compiled code's header whose timing-model steps are stubbed."""
    root = os.path.join(work, "untimed")
    os.makedirs(os.path.join(root, "codegen"))
    for name in os.listdir(ROOT):
        if name not in ("tools", "codegen", ".git"):
            os.symlink(os.path.join(ROOT, name), os.path.join(root, name))
    for name in os.listdir(os.path.join(ROOT, "codegen")):
        if name != "abi":
            os.symlink(os.path.join(ROOT, "codegen", name), os.path.join(root, "codegen", name))
    ignore = shutil.ignore_patterns("__pycache__")
    shutil.copytree(os.path.join(ROOT, "tools"), os.path.join(root, "tools"), ignore=ignore)
    shutil.copytree(os.path.join(ROOT, "codegen", "abi"), os.path.join(root, "codegen", "abi"), ignore=ignore)
    header = os.path.join(root, "codegen", "abi", "rd_shard.h")
    with open(header) as fh:
        text = fh.read()
    stubs = []
    for head, body in UNTIMED_STEPS.items():
        name = head.split("(")[0]
        if not re.search(r"^#define %s\(" % name, text, re.M):
            sys.exit("the header no longer defines %s: the untimed steps need updating" % name)
        stubs.append("#undef %s\n#define %s %s\n" % (name, head, body))
    end = text.rstrip().rfind("#endif")
    with open(header, "w") as fh:
        fh.write(text[:end] + "".join(stubs) + "#endif\n")
    for rel, old, new in UNTIMED_CLEARS:
        path = os.path.join(root, rel)
        with open(path) as fh:
            text = fh.read()
        if text.count(old) != 1:
            sys.exit("%s no longer writes the credit clears as expected: the untimed copy needs updating" % rel)
        with open(path, "w") as fh:
            fh.write(text.replace(old, new))
    return root


def calls_of(path, pattern):
    """Calls of the functions whose names match pattern, from a callgrind output file."""
    names, hits, total, want = {}, set(), 0, re.compile(pattern)
    with open(path) as fh:
        lines = fh.read().splitlines()
    for k, line in enumerate(lines):
        m = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
        if not m:
            continue
        fid, name = m.group(1), m.group(2)
        if name is not None:
            names[fid] = name
            if want.search(name):
                hits.add(fid)
        if line.startswith("cfn=") and fid in hits and k + 1 < len(lines) and lines[k + 1].startswith("calls="):
            total += int(lines[k + 1].split()[0][len("calls="):])
    return total


def measured(bench, program, mode, toggle, pattern, min_time, workdir):
    """(host instructions inside toggle, its calls, the benchmark's guest count) of one run."""
    out = os.path.join(workdir, "%s.%s.%s" % (program, mode, min_time))
    cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--toggle-collect=" + toggle,
           bench, "--benchmark_filter=^%s/%s$" % (program, mode), "--benchmark_min_time=%s" % min_time,
           "--benchmark_format=json"]
    # From the other source root's own folder, whose tools the generator's "python3 -m" finds first.
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=False, env=ENV,
                         cwd=ENV.get("VDZ_BENCH_SOURCE_DIR"))
    if res.returncode != 0:
        raise RuntimeError("%s %s: the benchmark failed under callgrind" % (program, mode))
    guest = None
    try:
        for b in json.loads(res.stdout).get("benchmarks", []):
            guest = b.get("guest_insns", guest)
            ENTRY_CALLS[program, mode] = b.get("entry_calls", ENTRY_CALLS.get((program, mode)))
    except json.JSONDecodeError:
        pass
    total = 0
    with open(out) as fh:
        for line in fh:
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
                break
    calls = calls_of(out, pattern)
    os.remove(out)
    return total, calls, guest


def per_run(bench, program, mode, toggle, pattern, workdir):
    """One run's host instructions: the difference of a short and a longer measurement over
    the difference of their runs, which leaves out what only the first run pays (binding the
    library, what the loader keeps)."""
    t1, n1, guest = measured(bench, program, mode, toggle, pattern, 0.02, workdir)
    # A first run slower than the longer time under valgrind leaves both at one: longer still.
    for longer in (0.2, 1.0, 4.0):
        t2, n2, _ = measured(bench, program, mode, toggle, pattern, longer, workdir)
        if n2 > n1:
            return (t2 - t1) / (n2 - n1), guest
    raise RuntimeError("%s %s: the longer measurements made no more runs" % (program, mode))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default="build/bench/bench_native_vs_interpreted")
    ap.add_argument("--programs", default=",".join(PROGRAMS))
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--entry-hook", action="store_true")
    ap.add_argument("--compiler", choices=("gcc", "tcc"), help="the compiler of the shards (default gcc)")
    ap.add_argument("--untimed", action="store_true")
    args = ap.parse_args()
    if args.compiler:
        ENV["VDZ_BENCH_COMPILER"] = args.compiler
    if args.entry_hook:
        entry_hook_cost(args)
        return
    if args.untimed:
        untimed_cost(args)
        return
    rows = []
    with tempfile.TemporaryDirectory() as work:
        # Valgrind cannot read this build's debug sections: a copy without them, symbols kept.
        bench = os.path.join(work, "bench")
        subprocess.run(["objcopy", "--strip-debug", args.bench, bench], check=True)
        for prog in args.programs.split(","):
            n, guest = per_run(bench, prog, "native", "vdz_test::run_guest*", r"^vdz_test::run_guest\(", work)
            h, _ = per_run(bench, prog, "host_c", "ref_*_main", r"^ref_\w+_main", work)
            i, _ = per_run(bench, prog, "interpreted_alone", "vdz_test::run_guest*", r"^vdz_test::run_guest\(", work)
            rows.append({"program": prog, "native_insns": n, "host_c_insns": h, "ratio": n / h if h else None,
                         "guest_insns": guest, "native_per_guest": n / guest if guest else None,
                         "interpreted_insns": i, "interpreted_per_guest": i / guest if guest else None})
    if args.json:
        json.dump(rows, sys.stdout, indent=1)
        print()
        return
    print("%-14s %12s %10s %7s %10s %9s %12s %9s" % ("program", "native", "host C", "ratio", "guest", "per guest",
                                                    "interpreted", "per guest"))
    for r in rows:
        print("%-14s %12.0f %10.0f %7.1f %10s %9.2f %12.0f %9.2f" % (
            r["program"], r["native_insns"], r["host_c_insns"], r["ratio"] or 0, r["guest_insns"],
            r["native_per_guest"] or 0, r["interpreted_insns"], r["interpreted_per_guest"] or 0))


def untimed_cost(args):
    toggle, pattern = "vdz_test::run_guest*", r"^vdz_test::run_guest\("
    rows = []
    with tempfile.TemporaryDirectory() as work:
        bench = os.path.join(work, "bench")
        subprocess.run(["objcopy", "--strip-debug", args.bench, bench], check=True)
        root = untimed_root(work)
        for prog in args.programs.split(","):
            ENV.pop("VDZ_BENCH_SOURCE_DIR", None)
            n, _ = per_run(bench, prog, "native", toggle, pattern, work)
            h, _ = per_run(bench, prog, "host_c", "ref_*_main", r"^ref_\w+_main", work)
            ENV["VDZ_BENCH_SOURCE_DIR"] = root
            u, _ = per_run(bench, prog, "native", toggle, pattern, work)
            rows.append({"program": prog, "native_insns": n, "untimed_insns": u, "host_c_insns": h,
                         "ratio": n / h if h else None, "untimed_ratio": u / h if h else None,
                         "timing_share": (n - u) / n if n else None})
        ENV.pop("VDZ_BENCH_SOURCE_DIR", None)
    if args.json:
        json.dump(rows, sys.stdout, indent=1)
        print()
        return
    print("%-14s %12s %12s %10s %7s %8s %13s" % ("program", "native", "untimed", "host C", "ratio", "untimed",
                                               "timing model"))
    for r in rows:
        print("%-14s %12.0f %12.0f %10.0f %7.1f %8.1f %12.0f%%" % (
            r["program"], r["native_insns"], r["untimed_insns"], r["host_c_insns"], r["ratio"] or 0,
            r["untimed_ratio"] or 0, 100.0 * (r["timing_share"] or 0)))


def entry_hook_cost(args):
    prog, toggle, pattern = "recursion_O2", "vdz_test::run_guest*", r"^vdz_test::run_guest\("
    with tempfile.TemporaryDirectory() as work:
        bench = os.path.join(work, "bench")
        subprocess.run(["objcopy", "--strip-debug", args.bench, bench], check=True)
        plain, _ = per_run(bench, prog, "native", toggle, pattern, work)
        listed, _ = per_run(bench, prog, "native_entry_listed", toggle, pattern, work)
        hooked, _ = per_run(bench, prog, "native_entry_hooked", toggle, pattern, work)
    calls = ENTRY_CALLS.get((prog, "native_entry_hooked")) or 0
    row = {"program": prog, "native_insns": plain, "listed_insns": listed, "hooked_insns": hooked,
           "entry_calls": calls, "per_call": (hooked - listed) / calls if calls else None,
           "listed_gate": listed - plain}
    if args.json:
        json.dump(row, sys.stdout, indent=1)
        print()
        return
    print("%s: native %.0f, entry listed %.0f (gate %+.0f), one hook installed %.0f; %d hook calls a run: "
          "%.1f host instructions per call" % (prog, plain, listed, listed - plain, hooked, calls, row["per_call"] or 0))


if __name__ == "__main__":
    main()
