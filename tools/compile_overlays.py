#!/usr/bin/env python3
"""Compiles the code captured at run time (the capture store "overlay_captures.json") into
native shards in the overlay cache.

Each captured window is one unit: its bytes from its first entry (a dispatch entry or the
start of a run of executed words) on are handed to the generator as a PS-X EXE whose entry
that is, with the window's other entries as more places discovery starts, so that code the
entries share is compiled once; the generator publishes the shard and its ranges manifest
into the cache. A unit whose code the cache already holds at every entry, at the asked tier
or a higher one, is left as it is.

With --compiler gcc and a tcc at hand (--tcc, else the toolchain's "tcc/tcc" under
--project-root, else tcc on PATH; --no-quick-tier turns this off), new code is first built by
tcc, which builds it about ten times faster than gcc: a run that built any ends there, so that the
runtime's rescan puts it to work at once, and says how many units still wait for their gcc
build (PENDING); the next run builds those with gcc, whose shards the loader then prefers.
The runtime reads the summary line

    PSX_SHARD_RESULT ok=<n> failed=<n> skipped=<n> units=<n> [PENDING=<n>]

and "SHARD FAIL [<class>] ..." for each unit that failed.
"""

import argparse
import base64
import binascii
import collections
import concurrent.futures
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SCHEMA = "vavadadiz overlay capture v3"
EXE_HEADER = 2048
# Physical addresses below this are the kernel's: the BIOS writes the same kernel there at
# every boot and its backend must see the kernel's own entries, so no shard is made for it
# (the loader would refuse one anyway).
KERNEL_WINDOW_END = 0x10000


class StoreError(Exception):
    pass


def read_store(path):
    try:
        with open(path, "rb") as f:
            doc = json.loads(f.read().decode("utf-8"))
    except OSError as e:
        raise StoreError("cannot read %s: %s" % (path, e.strerror or e))
    except (ValueError, UnicodeDecodeError) as e:
        raise StoreError("%s is not a capture store: %s" % (path, e))
    if not isinstance(doc, list):
        raise StoreError("%s is not a capture store: the top level is not an array" % path)
    return doc


def hex32(text):
    if not isinstance(text, str) or not text.lower().startswith("0x"):
        raise ValueError(text)
    v = int(text, 16)
    if v > 0xFFFFFFFF:
        raise ValueError(text)
    return v


def window_units(window):
    """(load address, bytes without the guard, sorted entries) of one window."""
    if not isinstance(window, dict) or window.get("schema") != SCHEMA:
        raise ValueError("not a %s window" % SCHEMA)
    load = hex32(window["load_addr"])
    data = base64.b64decode(window["bytes_b64"], validate=True)
    guard = int(window.get("guard_bytes", 0))
    if guard not in (0, 4) or len(data) != int(window["size"]) or len(data) < guard:
        raise ValueError("size and guard do not match the bytes")
    data = data[:len(data) - guard]
    # Dispatch entries, and where each run of executed words begins: code the interpreter
    # reached by a call from interpreted code has no dispatch entry of its own.
    entries = {hex32(pc) for pc in window.get("seeds", [])}
    executed = {hex32(pc) for pc in window.get("executed_pcs", [])}
    entries.update(pc for pc in executed if pc - 4 not in executed)
    entries = sorted(entries)
    return load, data, [e for e in entries if load <= e < load + len(data) and e % 4 == 0]


def exe_image(entry, load, data):
    """A PS-X EXE holding data[entry - load:] loaded at entry."""
    body = data[entry - load:]
    header = bytearray(EXE_HEADER)
    header[0:8] = b"PS-X EXE"
    struct.pack_into("<IIII", header, 0x10, entry, 0, entry, len(body))
    return bytes(header) + body


def generator_command(ravedailer):
    """How to run the generator: a package directory through -m, a program file directly."""
    if os.path.isdir(ravedailer):
        parent, name = os.path.split(os.path.abspath(ravedailer.rstrip("/")))
        return [sys.executable, "-m", name], parent
    return [sys.executable, ravedailer], None


def last_line(text):
    lines = [ln.strip() for ln in text.splitlines() if ln.strip()]
    return lines[-1] if lines else "(no output)"


def generator_package(ravedailer):
    """The generator's modules (cli, exe) in this process, to find shards already built without
    starting it; None when ravedailer is a program without the package beside it."""
    here = ravedailer.rstrip("/") if os.path.isdir(ravedailer) else os.path.join(os.path.dirname(ravedailer),
                                                                                   "ravedailer")
    parent, name = os.path.split(os.path.abspath(here))
    if not os.path.isfile(os.path.join(here, "cli.py")):
        return None
    sys.path.insert(0, parent)
    try:
        cli = __import__(name + ".cli", fromlist=["cli"])
        exe = __import__(name + ".exe", fromlist=["exe"])
    except ImportError:
        return None
    finally:
        sys.path.remove(parent)
    return cli, exe


def quick_tcc(args):
    """The tcc that builds new code first, or None."""
    if args.no_quick_tier or args.compiler != "gcc":
        return None
    named = [args.tcc] if args.tcc else []
    if args.project_root:
        named.append(os.path.join(args.project_root, "tcc", "tcc"))
    for name in named + ["tcc"]:
        found = shutil.which(name)
        if found:
            return found
    return None


# A window to build: its first entry (the EXE's), the EXE written for it, its other entries,
# and the EXE as the generator reads it (None without the generator's package).
Unit = collections.namedtuple("Unit", "entry exe more image")


class Units:
    """The units of a run and what became of them."""

    def __init__(self, args, work):
        self.args, self.work = args, work
        self.base_cmd, pythonpath = generator_command(args.ravedailer)
        self.env = dict(os.environ)
        self.env["PYTHONDONTWRITEBYTECODE"] = "1"
        if pythonpath:
            self.env["PYTHONPATH"] = pythonpath + (os.pathsep + self.env["PYTHONPATH"]
                                                   if self.env.get("PYTHONPATH") else "")
        self.config = args.game_toml if args.game_toml and os.path.isfile(args.game_toml) else None
        self.package = generator_package(args.ravedailer)
        self.cache = None  # what the cache holds is known only through the generator's package
        if self.package:
            try:
                self.cache = self.package[0].ShardCache(args.out_dir, self.config)
            except Exception:  # a game.toml the generator refuses: it says why when it runs
                pass
        self.ok = self.failed = self.skipped = self.units = 0
        self.todo = []
        self.tcc_built = set()  # entries of the units tcc has built

    def collect(self, store):
        for index, window in enumerate(store):
            try:
                load, data, entries = window_units(window)
            except (KeyError, ValueError, TypeError, binascii.Error) as e:
                self.units += 1
                self.failed += 1
                print("SHARD FAIL [store] window %d: %s" % (index, e), flush=True)
                continue
            if not entries:
                self.units += 1
                self.skipped += 1
                continue
            self.units += 1
            kept = []
            for entry in entries:
                if entry & 0x1FFFFFFF < KERNEL_WINDOW_END:
                    print("overlay 0x%08X skipped: kernel RAM is the BIOS's" % entry, flush=True)
                else:
                    kept.append(entry)
            if not kept:
                self.skipped += 1
                continue
            exe = os.path.join(self.work, "%08X.exe" % kept[0])
            with open(exe, "wb") as f:
                f.write(exe_image(kept[0], load, data))
            image = None
            if self.cache:
                try:
                    image = self.package[1].read_exe(exe)
                except Exception:  # the generator itself reports what it cannot read
                    pass
            self.todo.append(Unit(kept[0], exe, kept[1:], image))

    def built(self, unit, tier):
        """The lowest tier, at tier or above, in which the cache holds the unit's code at each of
        its entries, else None."""
        if not unit.image:
            return None
        found = self.cache.built(unit.image, tier, [unit.entry] + unit.more)
        return found[0] if found else None

    def generate_all(self, units, compiler, cc):
        """(outcome, last line) of each unit's generation, in order. The units build at once,
        each generator process with its share of the cores: for small units the generator's
        start and its Python outweigh the compiles, and run one after another they would keep
        new code interpreted for as long as all of them take."""
        if not units:
            return []
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
        workers = max(1, min(cores, len(units)))
        jobs = max(1, cores // workers)
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            return list(pool.map(lambda unit: self.generate(unit, compiler, cc, jobs), units))

    def generate(self, unit, compiler, cc, jobs):
        """"ok", "failed" (with the compiler's last line) or "skipped" (nothing to translate)."""
        cmd = self.base_cmd + ["generate", unit.exe, "--out", self.args.out_dir, "--include",
                               self.args.runtime_include, "--overlay", "--jobs", str(jobs)]
        for e in unit.more:
            cmd += ["--entry", "%08X" % e]
        if self.config:
            cmd += ["--config", self.config]
        # The generator files the shard under the tier of the compiler it builds with.
        cmd += ["--compiler", compiler]
        if cc:
            cmd += ["--cc", cc]
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=self.env)
        said = last_line(proc.stdout.decode("utf-8", "replace"))
        if proc.returncode == 0:
            return "ok", said
        return ("failed" if proc.returncode == 1 else "skipped"), said

    def note_build(self, entry, compiler, outcome, said):
        if outcome == "ok":
            self.ok += 1
        elif outcome == "failed":
            self.failed += 1
            print("%sCOMPILE ERROR at 0x%08X: %s" % ("TCC " if compiler == "tcc" else "", entry, said), flush=True)
            print("SHARD FAIL [compile] 0x%08X" % entry, flush=True)
        else:
            # The generator found nothing it could translate from this entry.
            self.skipped += 1
            print("overlay 0x%08X skipped: %s" % (entry, said), flush=True)

    def quick_pass(self, tcc):
        """Builds with tcc what no tier holds. Returns how many units wait for their gcc build
        when tcc built any, the run ending there; else None, and the run goes on with gcc for
        the waiting units alone."""
        waiting, built = [], 0
        have = {unit.entry: self.built(unit, "tcc") for unit in self.todo}
        new = [unit for unit in self.todo if have[unit.entry] is None]
        outcomes = dict(zip((unit.entry for unit in new), self.generate_all(new, "tcc", tcc)))
        for unit in self.todo:
            entry = unit.entry
            if have[entry] == "gcc":
                self.skipped += 1
                continue
            if have[entry] != "tcc":
                outcome, said = outcomes[entry]
                if outcome == "skipped":
                    # The generator found nothing it could translate from this entry.
                    self.skipped += 1
                    print("overlay 0x%08X skipped: %s" % (entry, said), flush=True)
                    continue
                if outcome == "ok":
                    built += 1
                    self.tcc_built.add(entry)
                else:
                    # gcc may take what tcc does not: no failure until gcc gives up too.
                    print("overlay 0x%08X: tcc could not build it, gcc will: %s" % (entry, said), flush=True)
            else:
                self.tcc_built.add(entry)
            waiting.append(unit)
        self.todo = waiting
        if not built:
            return None
        self.ok += built
        self.skipped += len(waiting) - built
        return len(waiting)

    def failed_mark(self, unit, compiler):
        """Where a failed build of the unit's bytes by the compiler is remembered (beside the
        shard it would have written), or None when that place cannot be known."""
        if not unit.image:
            return None
        d, stem = self.cache.place(unit.image, compiler)
        return os.path.join(d, stem + ".failed")

    def compiler_file(self, cc):
        """The compiler the generator will take for cc (its rule), or None."""
        if not self.cache:
            return None
        cli, _ = self.package
        try:
            return os.path.realpath(cli.build.find_compiler(cc))
        except Exception:
            return None

    @staticmethod
    def failed_before(mark, compiler_file):
        """Whether this compiler, as it is now, failed on the code: the mark names it and is
        newer than its file (a compiler mended or replaced since is asked again)."""
        try:
            with open(mark) as f:
                named = f.readline().rstrip("\n")
            return named == compiler_file and os.stat(mark).st_mtime > os.stat(compiler_file).st_mtime
        except OSError:
            return False

    def full_pass(self, compiler, cc, quick=False):
        """Builds what the cache lacks at the compiler's tier. After the quick tier, code that
        gcc failed on before keeps tcc's build: asking the same gcc again at every run would
        fail again, and its failures would soon read as if nothing were compiled."""
        new = []
        compiler_file = self.compiler_file(cc) if quick else None
        for unit in self.todo:
            mark = self.failed_mark(unit, compiler) if compiler_file else None
            if self.built(unit, compiler):
                self.skipped += 1
            elif mark and self.failed_before(mark, compiler_file):
                self.skipped += 1
                print("overlay 0x%08X keeps tcc's build: gcc failed on this code before (%s)" % (unit.entry, mark),
                      flush=True)
            else:
                new.append((unit, mark))
        built = self.generate_all([unit for unit, _ in new], compiler, cc)
        for (unit, mark), (outcome, said) in zip(new, built):
            self.note_build(unit.entry, compiler, outcome, said)
            if outcome == "failed" and mark and unit.entry in self.tcc_built:
                try:
                    os.makedirs(os.path.dirname(mark), exist_ok=True)
                    with open(mark, "w") as f:
                        f.write(compiler_file + "\n" + said + "\n")
                except OSError:
                    pass

    def result(self, pending=None):
        tail = " PENDING=%u" % pending if pending is not None else ""
        print("PSX_SHARD_RESULT ok=%u failed=%u skipped=%u units=%u%s"
              % (self.ok, self.failed, self.skipped, self.units, tail), flush=True)
        return 0 if self.failed == 0 else 1


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--captures", required=True)
    p.add_argument("--game-toml")
    p.add_argument("--ravedailer", required=True)
    p.add_argument("--runtime-include", required=True)
    p.add_argument("--project-root")
    p.add_argument("--out-dir", required=True)
    p.add_argument("--zad", action="store_true")
    p.add_argument("--compiler", choices=("gcc", "tcc"), default="gcc")
    p.add_argument("--gcc")
    p.add_argument("--tcc")
    p.add_argument("--no-quick-tier", action="store_true", help="build new code with --compiler's compiler only")
    args = p.parse_args(argv)

    try:
        store = read_store(args.captures)
    except StoreError as e:
        print("SHARD FAIL [store] %s" % e, flush=True)
        print("PSX_SHARD_RESULT ok=0 failed=1 skipped=0 units=1", flush=True)
        return 1

    with tempfile.TemporaryDirectory(prefix="vdz-overlays-") as work:
        units = Units(args, work)
        units.collect(store)
        tcc = quick_tcc(args)
        if tcc:
            waiting = units.quick_pass(tcc)
            if waiting is not None:
                return units.result(pending=waiting)
        units.full_pass(args.compiler, args.tcc if args.compiler == "tcc" else args.gcc, quick=bool(tcc))
        return units.result(pending=0 if tcc else None)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
