#!/usr/bin/env python3
"""Compile cost of generated code: random guest programs of a few sizes are generated and
each translation unit compiled with the generator's own flags; prints the compiler's CPU
seconds per 1,000 guest instructions and the growth exponent between sizes.

    python3 bench/ravedailer_compile_cost.py [--sizes 1000,4000] [--seed 1] [--time-report]
    python3 bench/ravedailer_compile_cost.py --exe build/demo/demo.exe [--config build/demo/game.toml]
    python3 bench/ravedailer_compile_cost.py --bios build/bios/openbios.bin build/bios/openbios.toml

--piece-insns N goes to the generator, and --unit-insns N sets its translation units' budget of
guest words, so that runs compare output shapes back to back.
The figures are the shard's, which a generation compiles; the PGXP-tracked copies go to the
shard's companion library, compiled when precise geometry is first turned on, and are reported
after them, built as the companion command builds them (tcc when one is at hand, else gcc -Og;
--companion-cc names another compiler).

--cc names the compiler (default: the generator's, gcc then cc); with tcc (--cc tcc) the units
take tcc's flags, as the generator builds the cache's tcc tier with them.

--whole runs the generator's own build instead (every core, or --jobs), from a process of its
own without the compiler cache, and prints its wall time and CPU seconds, children included.

--count-insns runs each compile under valgrind's cachegrind and adds the host instructions the
compiler's processes executed (millions per 1,000 guest instructions): unlike CPU seconds, which
swing with the machine's load by more than most changes of the output, the count repeats.

--untimed measures the same from a scratch copy of the generator whose timing-model steps only
add plain cycles (native_host_insns.py --untimed makes it): what the C of everything but the
timing model costs the compiler.
"""

import argparse
import contextlib
import glob
import io
import math
import os
import random
import resource
import subprocess
import sys
import tempfile

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, REPO)
sys.path.insert(0, os.path.join(REPO, "tests", "ravedailer", "py"))
# Run from the source tree, the generator finds the runtime's configuration hasher in the build.
_HASHER = os.path.join(REPO, "build", "overlay_toolchain", "vavadadiz-config-hash")
if "VDZ_CONFIG_HASH_TOOL" not in os.environ and os.path.isfile(_HASHER):
    os.environ["VDZ_CONFIG_HASH_TOOL"] = _HASHER

import asm  # noqa: E402
from tools.ravedailer import bios_mode, build, cli, discover, manifest  # noqa: E402
from tools.ravedailer import exe as exe_mod  # noqa: E402

BASE = 0x80010000
FUNC_WORDS = 120  # guest words per random function, calls included
ALU = ["addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "sllv", "srlv", "srav"]
IMMS = ["addiu", "andi", "ori", "xori", "slti", "sltiu"]
LOADS = ["lw", "lh", "lhu", "lb", "lbu"]
STORES = ["sw", "sh", "sb"]


def random_function(rng, addr, callees):
    """ALU work, RAM loads and stores off s0, forward branches, a few short loops and calls
    to the functions after it (always the next one, so discovery reaches every function);
    ends in jr ra with its delay slot."""
    words = [asm.li(16, 0x80100000)]
    n = 2
    if callees:
        words += [asm.jal(callees[0]), asm.NOP]
        n += 2
    body = FUNC_WORDS - 4
    while n < body:
        pick = rng.random()
        reg = lambda: rng.choice([2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15])  # noqa: E731
        if pick < 0.45:
            words.append(asm.alu(rng.choice(ALU), reg(), reg(), reg()))
        elif pick < 0.6:
            words.append(asm.imm(rng.choice(IMMS), reg(), reg(), rng.randrange(0x10000)))
        elif pick < 0.72:
            words.append(asm.mem(rng.choice(LOADS), reg(), rng.randrange(0, 0x400, 4), 16))
        elif pick < 0.8:
            words.append(asm.mem(rng.choice(STORES), reg(), rng.randrange(0, 0x400, 4), 16))
        elif pick < 0.86:
            words.append(asm.muldiv(rng.choice(["mult", "multu", "div", "divu"]), reg(), reg()))
            words.append(asm.mf(rng.choice(["mflo", "mfhi"]), reg()))
            n += 1
        elif pick < 0.94 and n + 8 < body:
            ahead = rng.randrange(1, 6)
            words.append(asm.branch(rng.choice(["beq", "bne"]), reg(), reg(), ahead))
        elif pick < 0.97 and callees and n + 4 < body:
            words.append(asm.jal(rng.choice(callees)))
            words.append(asm.NOP)
            n += 1
        elif n > 10 and n + 4 < body:
            words.append(asm.branch("bne", reg(), 0, -rng.randrange(2, 8) & 0xFFFF))
            words.append(asm.NOP)
            n += 1
        else:
            words.append(asm.NOP)
        n += 1
    words = asm.flatten(words)[:body]
    words += [asm.NOP] * (body - len(words))
    words += [asm.jr(31), asm.NOP]
    words += [asm.NOP] * (FUNC_WORDS - len(words))
    return words


def random_program(rng, n_insns):
    count = max(1, n_insns // FUNC_WORDS)
    addrs = [BASE + k * FUNC_WORDS * 4 for k in range(count)]
    code = []
    for k, a in enumerate(addrs):
        code += random_function(rng, a, addrs[k + 1:k + 4])
    return code


def child_cpu():
    ru = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ru.ru_utime + ru.ru_stime


def counted(argv, out_dir):
    """argv under cachegrind (no cache model), following the driver into the compiler proper."""
    return ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes",
            "--cachegrind-out-file=" + os.path.join(out_dir, "cg.%p")] + argv


def counted_insns(out_dir):
    total = 0
    for path in glob.glob(os.path.join(out_dir, "cg.*")):
        with open(path) as f:
            total += sum(int(ln.split()[1]) for ln in f if ln.startswith("summary:"))
    return total


def guest_words(exe, config):
    """Guest instruction words of the functions the generator translates from exe, each once."""
    image = exe_mod.read_exe(exe)
    seeds = cli.seed_entries_of(config, lambda *a: None) if config else []
    words = set()
    for fn in discover.discover(image, seeds):
        if manifest.make_record(image, fn)[0] is not None:
            words.update(a & 0x1FFFFFFF for a in fn.covered())
    return len(words)


def measure(n_insns, seed, time_report, jobs, gen_options=(), given_exe=None, bios=None, count=False, cc=None,
            config=None, companion_cc=None):
    with tempfile.TemporaryDirectory() as tmp:
        exe = given_exe
        if exe is None and bios is None:
            rng = random.Random(seed)
            code = random_program(rng, n_insns)
            exe = os.path.join(tmp, "p.exe")
            with open(exe, "wb") as f:
                f.write(asm.psx_exe(code, entry=BASE))
        import time
        # The generator emits in processes of its own: their CPU counts too.
        g0 = time.process_time() + child_cpu()
        with contextlib.redirect_stdout(io.StringIO()):
            if bios:
                src = os.path.join(tmp, "module")
                rc = bios_mode.main([bios[0], "--profile", bios[1], "--src", src])
            else:
                rc = cli.main(["generate", exe, "--out", os.path.join(tmp, "cache"), "--game-id", "t", "--no-build",
                               "--include", REPO] + list(gen_options))
        gen = time.process_time() + child_cpu() - g0
        if rc != 0:
            raise SystemExit("generator failed: %d" % rc)
        if not bios:
            src = glob.glob(os.path.join(tmp, "cache", "t", "gcc", "*", "*", "src", "*"))[0]
        files = sorted(glob.glob(os.path.join(src, "*.c")))
        # The shard is what a generation compiles; the companion, its PGXP-tracked copies, is
        # compiled only when precise geometry is first turned on.
        later = [p for p in files if os.path.basename(p).startswith(build.TRACKED_PREFIX) or
                 os.path.basename(p) == cli.COMPANION_UNIT]
        shard = [p for p in files if p not in later]
        lines = sum(sum(1 for _ in open(p)) for p in shard)
        guest = guest_words(exe, config) if given_exe else None
        cc = build.find_compiler(cc)
        tcc = build.is_tcc(cc)
        gcc = not tcc and build.is_gcc(cc)
        extra = ["-ftime-report"] if time_report and gcc else []
        # A BIOS module's units take the generator's flags, warnings off, as its builder compiles them.
        flags = (lambda p: build.cflags_for(p, gcc, tcc) + (["-w"] if bios else []))

        def compile_all(group, name, cc=cc, flags=flags, extra=extra):
            cmds = [[cc] + flags(p) + extra + ["-I" + REPO, "-I" + src, "-c", p, "-o", p + ".o"] for p in group]
            cg_dir = os.path.join(tmp, "counts-" + name)
            if count:
                os.makedirs(cg_dir)
                cmds = [counted(a, cg_dir) for a in cmds]
            c0 = child_cpu()
            for k in range(0, len(cmds), jobs):
                procs = [subprocess.Popen(a, stderr=subprocess.PIPE) for a in cmds[k:k + jobs]]
                for p in procs:
                    err = p.communicate()[1].decode()
                    if p.returncode:
                        raise SystemExit(err[-3000:])
                    if time_report:
                        sys.stderr.write(err)
            return child_cpu() - c0, counted_insns(cg_dir) if count else None

        cpu, insns = compile_all(shard, "shard")
        ccc = companion_compiler(companion_cc)
        ctcc = build.is_tcc(ccc)
        cgcc = not ctcc and build.is_gcc(ccc)
        companion = compile_all(later, "companion", ccc, lambda p: build.cflags_for(p, cgcc, ctcc),
                                extra if cgcc else []) if later else (0.0, 0 if count else None)
        return gen, cpu, lines, len(shard), insns, companion, guest


def companion_compiler(cc=None):
    """cc, else the companion command's own choice."""
    return build.find_compiler(cc) if cc else build.tracked_compiler()


def whole(n_insns, seed, jobs, gen_options=(), given_exe=None, cc=None):
    """Wall and CPU seconds of a generation with its build, as a title's first compile runs it."""
    import time
    with tempfile.TemporaryDirectory() as tmp:
        exe = given_exe
        if exe is None:
            exe = os.path.join(tmp, "p.exe")
            with open(exe, "wb") as f:
                f.write(asm.psx_exe(random_program(random.Random(seed), n_insns), entry=BASE))
        argv = [sys.executable, "-m", "tools.ravedailer", "generate", exe, "--out", os.path.join(tmp, "cache"),
                "--game-id", "t", "--include", REPO] + (["--jobs", str(jobs)] if jobs else []) + list(gen_options) + \
               (["--cc", cc] if cc else [])
        env = dict(os.environ, PYTHONPATH=REPO, PYTHONDONTWRITEBYTECODE="1")
        env.pop("VDZ_CC_LAUNCHER", None)
        c0, w0 = child_cpu(), time.monotonic()
        proc = subprocess.run(argv, cwd=REPO, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        wall, cpu = time.monotonic() - w0, child_cpu() - c0
        if proc.returncode:
            raise SystemExit(proc.stdout.decode("utf-8", "replace")[-3000:])
        return wall, cpu


def untimed(argv):
    """This measurement again, run from the untimed copy's root: its generator and header."""
    sys.path.insert(0, os.path.join(REPO, "bench"))
    import native_host_insns  # noqa: E402
    rest = [a for a in argv if a != "--untimed"]
    with tempfile.TemporaryDirectory() as work:
        root = native_host_insns.untimed_root(work)
        return subprocess.run([sys.executable, os.path.join(root, "bench", os.path.basename(__file__))] + rest,
                              check=False).returncode


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", default="1000,4000")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, help="compiles at once (default 3; with --whole every core)")
    ap.add_argument("--whole", action="store_true", help="time the generator's own build, wall and CPU")
    ap.add_argument("--time-report", action="store_true")
    ap.add_argument("--exe", help="measure this PS-X EXE instead of random programs")
    ap.add_argument("--config", help="the EXE's game.toml (with --exe)")
    ap.add_argument("--bios", nargs=2, metavar=("IMAGE", "PROFILE"), help="measure the BIOS module of this image")
    ap.add_argument("--piece-insns", help="passed to the generator")
    ap.add_argument("--unit-insns", type=int, help="the generator's budget of guest words per translation unit")
    ap.add_argument("--cc", help="the C compiler (gcc, tcc or a path; default: the generator's)")
    ap.add_argument("--companion-cc", help="the companion's C compiler (default: the companion command's)")
    ap.add_argument("--count-insns", action="store_true",
                    help="count the compiler's instructions under cachegrind instead of timing it")
    ap.add_argument("--untimed", action="store_true", help="the generator with the timing model's steps stubbed")
    args = ap.parse_args(argv)
    if args.untimed:
        return untimed(argv if argv is not None else sys.argv[1:])
    args.exe = args.exe and os.path.abspath(args.exe)
    args.config = args.config and os.path.abspath(args.config)
    gen_options = (["--piece-insns", args.piece_insns] if args.piece_insns is not None else []) + \
        (["--config", args.config] if args.config else [])
    count = args.count_insns
    if args.unit_insns:
        cli.UNIT_INSNS = args.unit_insns
    if args.whole:
        if args.unit_insns:
            raise SystemExit("--unit-insns applies to the in-process runs, not to --whole")
        cores = args.jobs or build.default_jobs()
        for n in ([0] if args.exe else [int(s) for s in args.sizes.split(",")]):
            wall, cpu = whole(n, args.seed, args.jobs, gen_options, args.exe, args.cc)
            name = os.path.basename(args.exe) if args.exe else "%6d insns" % n
            print("%s: generate and build on %d slots: %.1f s wall, %.1f s CPU (%.0f %% of the slots busy)"
                  % (name, cores, wall, cpu, 100.0 * cpu / wall / cores), flush=True)
        return 0
    args.jobs = args.jobs or 3
    compiler = build.compiler_kind(build.find_compiler(args.cc))
    ccomp = build.compiler_kind(companion_compiler(args.companion_cc))

    def cost_text(gen, cpu, insns):
        # Under valgrind the seconds mean nothing: the count is the figure.
        if count:
            return "compiler %.0f M instructions" % (insns / 1e6)
        return "generate %.1f s + %s %.2f s CPU = %.1f s" % (gen, compiler, cpu, gen + cpu)

    def companion_text(companion, n):
        cpu, insns = companion
        if count:
            return "; companion (when PGXP turns on) %s %.0f M per 1,000" % (ccomp, insns / 1e3 / n) if insns else ""
        return "; companion (when PGXP turns on) %s %.2f s per 1,000" % (ccomp, cpu * 1000.0 / n) if cpu else ""

    if args.bios:
        gen, cpu, lines, files, insns, _, _ = measure(0, 0, args.time_report, args.jobs, bios=args.bios, count=count,
                                                   cc=args.cc)
        print("%s module: %d files, %d lines, %s"
              % (os.path.basename(args.bios[0]), files, lines, cost_text(gen, cpu, insns)), flush=True)
        return 0
    if args.exe:
        gen, cpu, lines, files, insns, comp, guest = measure(0, 0, args.time_report, args.jobs, gen_options, args.exe,
                                                             count=count, cc=args.cc, config=args.config,
                                                             companion_cc=args.companion_cc)
        per = ("compiler %.0f M" % (insns / 1e3 / guest) if count else "%.2f s" % ((gen + cpu) * 1000.0 / guest)) \
            if guest else "-"
        print("%s: %d guest insns, %d files, %d lines, %s (%s per 1,000)%s"
              % (os.path.basename(args.exe), guest, files, lines, cost_text(gen, cpu, insns), per,
                 companion_text(comp, guest) if guest else ""), flush=True)
        return 0
    prev = None
    for n in (int(s) for s in args.sizes.split(",")):
        gen, cpu, lines, files, insns, comp, _ = measure(n, args.seed, args.time_report, args.jobs, gen_options,
                                                      count=count, cc=args.cc, companion_cc=args.companion_cc)
        if count:
            cost, text = insns / 1e6, "compiler %.0f M instructions = %.0f M per 1,000" % (insns / 1e6, insns / 1e3 / n)
        else:
            cost, text = gen + cpu, "generate %.1f s + %s %.2f s CPU = %.2f s per 1,000" % (
                gen, compiler, cpu, (gen + cpu) * 1000.0 / n)
        growth = ""
        if prev:
            growth = "  growth exponent %.2f" % (math.log(cost / prev[1]) / math.log(n / prev[0]))
        print("%6d insns: %d files, %d lines, %s%s%s" % (n, files, lines, text, growth, companion_text(comp, n)),
              flush=True)
        prev = (n, cost)
    return 0


if __name__ == "__main__":
    sys.exit(main())
