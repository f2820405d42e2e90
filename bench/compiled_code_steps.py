#!/usr/bin/env python3
"""Where a guest program's compiled code spends its host instructions, by the generated step:
callgrind counts each host instruction of the program's native run, and each one is put to the
line of generated C it came from, and that line to the step it opens (the macro it begins with:
RD_STORE_W, RD_LOAD_ALIGNED, RD_SEG_CLEARS, ...; "op" for a register's plain work, "credit
clear" for a credit zeroed alone). What to make cheaper next, before and after a change to the
generator.

    python3 bench/compiled_code_steps.py [--program recursion_O2] [--function func_800100B0]
        [--lines 20] [--bench build/bench/bench_native_vs_interpreted] [--untimed]

The program's shard is generated again as the benchmark generates it, and its units compiled
once more with the generator's own flags and line tables, which leave the code as it was: the
offsets of the run's instructions in each function are those of that build. The counts are the
whole measurement's (the first run, binding the library, included): shares, not one run's cost.

--untimed profiles the shards native_host_insns.py --untimed measures, whose timing-model steps
only add plain cycles: what the rest of compiled code's cost is made of.
"""

import argparse
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, ROOT)

from tools.ravedailer import build  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "bench"))
import native_host_insns  # noqa: E402

_FN = re.compile(r"c?fn=\((\d+)\)(?: (.*))?$")
_FUNC = re.compile(r"^(func_[0-9A-F]{8})('\d+)?$")


def callgrind_costs(bench, program, work, min_time, root):
    """{function: {address: host instructions}} of the shard's functions in one measurement."""
    out = os.path.join(work, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", "--callgrind-out-file=" + out,
                    "--toggle-collect=vdz_test::run_guest*", bench, "--benchmark_filter=^%s/native$" % program,
                    "--benchmark_min_time=%s" % min_time], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True, cwd=root, env=dict(os.environ, VDZ_BENCH_SOURCE_DIR=root))
    names, costs = {}, collections.defaultdict(collections.Counter)
    current, last, after_call = None, 0, False
    with open(out) as fh:
        for line in fh:
            line = line.rstrip("\n")
            m = _FN.match(line)
            if m:
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                if line.startswith("fn="):
                    f = _FUNC.match(names.get(m.group(1), ""))
                    current = f.group(1) if f else None
                continue
            if line.startswith("calls="):
                after_call = True  # the next line is the call's inclusive cost
                continue
            if not line or line[0] not in "0123456789+-*":
                continue
            words = line.split()
            pos = words[0]
            last = int(pos, 16) if pos.startswith("0x") else last if pos == "*" else last + int(pos)
            if after_call:
                after_call = False
                continue
            if current and len(words) > 2:
                costs[current][last] += int(words[2])
    return costs


def line_tables(src_dir, work, root):
    """{function: ({offset: (unit, line)}, {unit: its lines})} from the units built with line tables."""
    tables, texts = {}, {}
    include = ["-I", root]
    for unit in sorted(glob.glob(os.path.join(src_dir, "rd_funcs_*.c"))):
        obj = os.path.join(work, os.path.basename(unit) + ".o")
        subprocess.run(["gcc"] + build.cflags_for(unit, gcc=True) + include + ["-g", "-c", unit, "-o", obj], check=True)
        with open(unit) as fh:
            texts[unit] = fh.read().splitlines()
        dump = subprocess.run(["objdump", "-d", "-l", "--no-show-raw-insn", obj], stdout=subprocess.PIPE, text=True,
                              check=True).stdout
        func, start, at = None, 0, None
        for ln in dump.splitlines():
            m = re.match(r"^([0-9a-f]+) <(func_[0-9A-F]{8})>:$", ln)
            if m:
                func, start = m.group(2), int(m.group(1), 16)
                tables[func] = {}
                continue
            if re.match(r"^[0-9a-f]+ <", ln):
                func = None
                continue
            m = re.match(r"^\S+:(\d+)", ln)
            if m:
                at = int(m.group(1))
                continue
            m = re.match(r"^\s+([0-9a-f]+):", ln)
            if m and func:
                tables[func][int(m.group(1), 16) - start] = (unit, at)
    return tables, texts


def step_of(text):
    text = text.strip()
    if text.startswith("ctx->ld_credit["):
        return "credit clear"
    if re.match(r"g\d+ = ", text):
        return "op"
    if text.startswith("if (ea &"):
        return "alignment test"
    if re.match(r"(if \((g\d+|tk)\b|tk = )", text):
        return "branch test"
    if text.startswith("ea = "):
        return "address"
    m = re.match(r"(?:if \(!?)?(RD_[A-Z0-9_]+|[a-z_]+)", text)
    return m.group(1) if m else text[:24]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build/bench/bench_native_vs_interpreted"))
    ap.add_argument("--program", default="recursion_O2")
    ap.add_argument("--exe", help="the program's PS-X EXE (default build/guest/<program>.exe)")
    ap.add_argument("--function", help="only this compiled function (func_XXXXXXXX)")
    ap.add_argument("--lines", type=int, default=15, help="the costliest lines listed after the steps")
    ap.add_argument("--min-time", default="0.3")
    ap.add_argument("--untimed", action="store_true", help="the shards with the timing model's steps stubbed")
    args = ap.parse_args()
    exe = args.exe or os.path.abspath(os.path.join(ROOT, "build/guest/%s.exe" % args.program))
    with tempfile.TemporaryDirectory() as work:
        root = native_host_insns.untimed_root(work) if args.untimed else ROOT
        env = dict(os.environ, PYTHONPATH=root, PYTHONDONTWRITEBYTECODE="1")
        subprocess.run([sys.executable, "-m", "tools.ravedailer", "generate", exe, "--out", os.path.join(work, "cache"),
                        "--game-id", "bench", "--include", root, "--tracked", "now"], env=env, check=True,
                       stdout=subprocess.DEVNULL, cwd=root)
        src_dirs = glob.glob(os.path.join(work, "cache", "**", "src", "*"), recursive=True)
        if len(src_dirs) != 1:
            sys.exit("expected one shard's sources, found %d" % len(src_dirs))
        tables, texts = line_tables(src_dirs[0], work, root)
        # Valgrind cannot read this build's split debug sections: a copy without them, symbols kept.
        bench = os.path.join(work, "bench")
        subprocess.run(["objcopy", "--strip-debug", os.path.abspath(args.bench), bench], check=True)
        costs = callgrind_costs(bench, args.program, work, args.min_time, root)
    steps, lines, unmapped, total = collections.Counter(), collections.Counter(), 0, 0
    for func, by_addr in costs.items():
        if args.function and func != args.function:
            continue
        table = tables.get(func, {})
        entry = min(by_addr)  # every call runs the entry's first instruction
        for addr, n in by_addr.items():
            total += n
            where = table.get(addr - entry)
            if where is None or where[1] is None:
                unmapped += n
                continue
            unit, at = where
            text = texts[unit][at - 1]
            steps[step_of(text)] += n
            lines[(os.path.basename(unit), at, text.strip())] += n
    if not total:
        sys.exit("no host instructions counted in the shard's functions")
    print("%s: %d host instructions in compiled functions%s" % (
        args.program, total, " (%.1f %% not placed on a line)" % (100.0 * unmapped / total) if unmapped else ""))
    for step, n in steps.most_common():
        if n * 1000 < total:
            break
        print("  %-28s %12d %5.1f %%" % (step, n, 100.0 * n / total))
    if args.lines:
        print("costliest lines:")
        for (unit, at, text), n in lines.most_common(args.lines):
            print("  %5.1f %%  %s:%d  %s" % (100.0 * n / total, unit, at, text[:110]))


if __name__ == "__main__":
    main()
