"""The background compile's driver (tools/compile_overlays.py) over a capture store: which
captured entries it hands to the generator."""

import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
DRIVER = os.path.join(ROOT, "tools", "compile_overlays.py")

# A generator stand-in: notes the entry of each PS-X EXE it is given and succeeds.
FAKE_GENERATOR = """
import os, struct, sys
with open(sys.argv[2], "rb") as f:
    entry = struct.unpack_from("<I", f.read(0x14), 0x10)[0]
with open(os.environ["FAKE_GENERATOR_LOG"], "a") as log:
    log.write("%08X\\n" % entry)
"""

# addiu v0, zero, 1; jr ra; nop
BODY = struct.pack("<III", 0x24020001, 0x03E00008, 0x00000000)


def window(load, entry, pages=1):
    data = bytearray(pages * 4096 + 4)
    off = entry - load
    data[off:off + len(BODY)] = BODY
    pcs = ["0x%08X" % (entry + 4 * i) for i in range(3)]
    return {
        "schema": "vavadadiz overlay capture v3",
        "load_addr": "0x%08X" % load,
        "size": len(data),
        "guard_bytes": 4,
        "bytes_b64": base64.b64encode(bytes(data)).decode(),
        "executed_pcs": pcs,
        "dispatch_entry_pcs": [pcs[0]],
        "dispatch_entry_segments": {"kuseg": [], "kseg0": [pcs[0]], "kseg1": []},
        "function_entry_pcs": [],
        "seeds": [pcs[0]],
    }


class CompileOverlaysKernelRam(unittest.TestCase):
    def run_driver(self, windows):
        with tempfile.TemporaryDirectory() as tmp:
            store = os.path.join(tmp, "overlay_captures.json")
            with open(store, "w") as f:
                json.dump(windows, f)
            generator = os.path.join(tmp, "generator.py")
            with open(generator, "w") as f:
                f.write(FAKE_GENERATOR)
            log = os.path.join(tmp, "generated.txt")
            env = dict(os.environ, FAKE_GENERATOR_LOG=log)
            proc = subprocess.run(
                [sys.executable, DRIVER, "--captures", store, "--ravedailer", generator, "--runtime-include", tmp,
                 "--out-dir", os.path.join(tmp, "cache"), "--no-quick-tier"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, check=False)
            generated = open(log).read().split() if os.path.exists(log) else []
            return proc.returncode, proc.stdout.decode(), generated

    def test_kernel_ram_entries_are_skipped_and_the_rest_compiled(self):
        # The BIOS writes its kernel into the first 64 KB at every boot: code captured there
        # (here its A0 vector and its last word) is never compiled.
        cases = [
            ("kseg0 kernel and a loaded overlay", [window(0x80000000, 0x800000A0), window(0x80100000, 0x80100000)],
             ["80100000"], "ok=1 failed=0 skipped=1 units=2"),
            ("last kernel word", [window(0x8000F000, 0x8000FFF4)], [], "ok=0 failed=0 skipped=1 units=1"),
            ("first word above the kernel", [window(0x80010000, 0x80010000)], ["80010000"],
             "ok=1 failed=0 skipped=0 units=1"),
        ]
        for what, windows, expected, result in cases:
            with self.subTest(what):
                code, out, generated = self.run_driver(windows)
                self.assertEqual(code, 0, out)
                self.assertEqual(generated, expected, out)
                self.assertIn("PSX_SHARD_RESULT " + result, out)
        _, out, _ = self.run_driver([window(0x80000000, 0x800000A0)])
        self.assertIn("overlay 0x800000A0 skipped: kernel RAM is the BIOS's", out)


# A generator stand-in that notes the arguments after its EXE (and fails, with FAKE_GENERATOR_FAIL).
ARGV_GENERATOR = """
import os, sys
with open(os.environ["FAKE_GENERATOR_LOG"], "a") as log:
    log.write(" ".join(sys.argv[3:]) + "\\n")
if os.environ.get("FAKE_GENERATOR_FAIL"):
    print("p.c:1: error: the compiler gave up")
    sys.exit(1)
"""


class FakeGeneratorRuns(unittest.TestCase):
    def generator_arguments(self, options, fail=False, lines=False):
        """One run over one window with the stand-in generator: its output when it fails, else
        the arguments of its first call (all calls and the output with lines)."""
        with tempfile.TemporaryDirectory() as tmp:
            store = os.path.join(tmp, "overlay_captures.json")
            with open(store, "w") as f:
                json.dump([window(0x80100000, 0x80100000)], f)
            generator = os.path.join(tmp, "generator.py")
            with open(generator, "w") as f:
                f.write(ARGV_GENERATOR)
            log = os.path.join(tmp, "generated.txt")
            env = dict(os.environ, FAKE_GENERATOR_LOG=log, FAKE_GENERATOR_FAIL="1" if fail else "")
            proc = subprocess.run(
                [sys.executable, DRIVER, "--captures", store, "--ravedailer", generator, "--runtime-include", "/inc",
                 "--out-dir", "/cache"] + options,
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, check=False)
            self.assertEqual(proc.returncode, 1 if fail else 0, proc.stdout.decode())
            if fail:
                return proc.stdout.decode()
            with open(log) as f:
                # Each generator gets its share of the cores, whatever this machine has.
                calls = [re.sub(r" --jobs [1-9][0-9]*", "", c) for c in f.read().split("\n")]
            return (calls[:-1], proc.stdout.decode()) if lines else calls[0]


class CompileOverlaysCompiler(FakeGeneratorRuns):
    def test_a_failed_compile_is_reported_under_the_compilers_name(self):
        said = "at 0x80100000: p.c:1: error: the compiler gave up"
        for options, line in ((["--no-quick-tier"], "COMPILE ERROR " + said),
                              (["--compiler", "tcc"], "TCC COMPILE ERROR " + said)):
            with self.subTest(options):
                out = self.generator_arguments(options, fail=True)
                self.assertIn("\n" + line + "\n", "\n" + out)
                self.assertIn("SHARD FAIL [compile] 0x80100000", out)

    def test_the_generator_is_told_which_compiler_builds_and_so_which_tier_the_shard_goes_to(self):
        # The backend word reaches the generator even without a compiler path: with tcc and no
        # --tcc the generator takes tcc from PATH rather than building with gcc into gcc's tier.
        cases = [
            ("tcc with its path", ["--compiler", "tcc", "--tcc", "/tc/tcc/tcc", "--gcc", "/tc/bin/gcc"],
             "--compiler tcc --cc /tc/tcc/tcc"),
            ("tcc alone", ["--compiler", "tcc"], "--compiler tcc"),
            ("gcc with its path", ["--compiler", "gcc", "--gcc", "/tc/bin/gcc", "--no-quick-tier"],
             "--compiler gcc --cc /tc/bin/gcc"),
            ("the default without the quick tier", ["--no-quick-tier"], "--compiler gcc"),
        ]
        for what, options, tail in cases:
            with self.subTest(what):
                self.assertEqual(self.generator_arguments(options),
                                 "--out /cache --include /inc --overlay " + tail)


class CompileOverlaysQuickTier(FakeGeneratorRuns):
    """New code is built by tcc first; gcc builds it in the run after."""

    def test_gcc_builds_in_the_same_run_what_tcc_did_not(self):
        # Every compile fails here: tcc's failure is no failure yet, gcc's is.
        out = self.generator_arguments(["--tcc", sys.executable], fail=True)
        self.assertIn("overlay 0x80100000: tcc could not build it, gcc will: p.c:1: error: the compiler gave up", out)
        self.assertIn("\nCOMPILE ERROR at 0x80100000: p.c:1: error: the compiler gave up\n", out)
        self.assertNotIn("TCC COMPILE ERROR", out)
        self.assertIn("PSX_SHARD_RESULT ok=0 failed=1 skipped=0 units=1 PENDING=0", out)

    def test_a_run_that_tcc_built_in_ends_there_with_the_units_left_to_gcc(self):
        calls, out = self.generator_arguments(
            ["--tcc", sys.executable, "--gcc", "/tc/bin/gcc"], lines=True)
        self.assertEqual(calls, ["--out /cache --include /inc --overlay --compiler tcc --cc " + sys.executable])
        self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", out)

    def run_real(self, windows, cache, options=(), code=0):
        with tempfile.TemporaryDirectory() as tmp:
            store = os.path.join(tmp, "overlay_captures.json")
            with open(store, "w") as f:
                json.dump(windows, f)
            proc = subprocess.run(
                [sys.executable, DRIVER, "--captures", store, "--ravedailer", os.path.join(ROOT, "tools", "ravedailer"),
                 "--runtime-include", ROOT, "--out-dir", cache] + list(options),
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
            out = proc.stdout.decode()
            self.assertEqual(proc.returncode, code, out)
            return out

    def shards(self, cache, tier):
        """{stem: mtime} of the shard libraries of a tier."""
        found = {}
        for here, dirs, files in os.walk(os.path.join(cache, "UNKNOWN", tier)):
            dirs[:] = [d for d in dirs if d != "src"]
            for name in files:
                if name.endswith(".so") and ".pgxp" not in name:
                    found[name[:-3]] = os.stat(os.path.join(here, name)).st_mtime_ns
        return found

    def test_tcc_then_gcc_then_nothing_and_new_code_goes_first(self):
        if not shutil.which("tcc"):
            self.skipTest("no tcc on PATH")
        with tempfile.TemporaryDirectory() as tmp:
            cache = os.path.join(tmp, "cache")
            first = [window(0x80100000, 0x80100000)]
            out = self.run_real(first, cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", out)
            self.assertEqual((len(self.shards(cache, "tcc")), len(self.shards(cache, "gcc"))), (1, 0))
            out = self.run_real(first, cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=0", out)
            gcc = self.shards(cache, "gcc")
            self.assertEqual(list(gcc), list(self.shards(cache, "tcc")))
            # Nothing new: nothing is built, the shards stay as they were.
            out = self.run_real(first, cache)
            self.assertIn("PSX_SHARD_RESULT ok=0 failed=0 skipped=1 units=1 PENDING=0", out)
            self.assertEqual(self.shards(cache, "gcc"), gcc)
            # New code beside it: tcc builds the new window alone, and only it waits for gcc.
            both = first + [window(0x80140000, 0x80140000)]
            out = self.run_real(both, cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=1 units=2 PENDING=1", out)
            self.assertEqual(len(self.shards(cache, "tcc")), 2)
            out = self.run_real(both, cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=1 units=2 PENDING=0", out)
            self.assertEqual(len(self.shards(cache, "gcc")), 2)
            self.assertEqual({k: v for k, v in self.shards(cache, "gcc").items() if k in gcc}, gcc)
            # Data beside the code changed (the window is the page it ran from): the code is the
            # one compiled, so nothing is built. Changed code is built again, tcc first.
            data_changed = window(0x80100000, 0x80100000)
            raw = bytearray(base64.b64decode(data_changed["bytes_b64"]))
            raw[0x800:0x804] = b"\x12\x34\x56\x78"
            data_changed["bytes_b64"] = base64.b64encode(bytes(raw)).decode()
            out = self.run_real([data_changed], cache)
            self.assertIn("PSX_SHARD_RESULT ok=0 failed=0 skipped=1 units=1 PENDING=0", out)
            code_changed = window(0x80100000, 0x80100000)
            raw = bytearray(base64.b64decode(code_changed["bytes_b64"]))
            raw[0:4] = (0x24020002).to_bytes(4, "little")  # addiu v0, zero, 2
            code_changed["bytes_b64"] = base64.b64encode(bytes(raw)).decode()
            out = self.run_real([code_changed], cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", out)

    def test_code_gcc_fails_on_keeps_tccs_build_and_gcc_is_asked_once(self):
        if not shutil.which("tcc"):
            self.skipTest("no tcc on PATH")
        with tempfile.TemporaryDirectory() as tmp:
            cache = os.path.join(tmp, "cache")
            failing = os.path.join(tmp, "gcc")
            with open(failing, "w") as f:
                f.write("#!/bin/sh\necho 'p.c:1: error: this compiler gives up'\nexit 1\n")
            os.chmod(failing, 0o755)
            w = [window(0x80100000, 0x80100000)]
            out = self.run_real(w, cache, ["--gcc", failing])
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", out)
            out = self.run_real(w, cache, ["--gcc", failing], code=1)
            self.assertIn("SHARD FAIL [compile] 0x80100000", out)
            self.assertIn("PSX_SHARD_RESULT ok=0 failed=1 skipped=0 units=1 PENDING=0", out)
            out = self.run_real(w, cache, ["--gcc", failing])
            self.assertIn("overlay 0x80100000 keeps tcc's build: gcc failed on this code before", out)
            self.assertIn("PSX_SHARD_RESULT ok=0 failed=0 skipped=1 units=1 PENDING=0", out)
            self.assertEqual(len(self.shards(cache, "tcc")), 1)
            # Another compiler, or this one mended since, is asked again.
            out = self.run_real(w, cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=0", out)
            self.assertEqual(len(self.shards(cache, "gcc")), 1)

    def test_a_window_entered_at_two_places_is_one_shard_holding_both(self):
        if not shutil.which("tcc"):
            self.skipTest("no tcc on PATH")
        w = window(0x80100000, 0x80100000)
        raw = bytearray(base64.b64decode(w["bytes_b64"]))
        raw[0x100:0x100 + len(BODY)] = BODY
        w["bytes_b64"] = base64.b64encode(bytes(raw)).decode()
        w["seeds"] = ["0x80100000", "0x80100100"]
        with tempfile.TemporaryDirectory() as tmp:
            cache = os.path.join(tmp, "cache")
            out = self.run_real([w], cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", out)
            built = self.shards(cache, "tcc")
            self.assertEqual(len(built), 1, out)
            manifests = [os.path.join(here, n) for here, _, names in os.walk(os.path.join(cache, "UNKNOWN", "tcc"))
                         for n in names if n.endswith(".ranges")]
            with open(manifests[0]) as f:
                entries = [ln.split()[1] for ln in f if ln.startswith("F ")]
            self.assertEqual(sorted(entries), ["80100000", "80100100"])

    def test_a_window_entered_at_a_new_place_is_built_again_though_its_bytes_are_the_same(self):
        if not shutil.which("tcc"):
            self.skipTest("no tcc on PATH")
        w = window(0x80100000, 0x80100000)
        raw = bytearray(base64.b64decode(w["bytes_b64"]))
        raw[0x100:0x100 + len(BODY)] = BODY  # a second function no call of the first reaches
        w["bytes_b64"] = base64.b64encode(bytes(raw)).decode()
        with tempfile.TemporaryDirectory() as tmp:
            cache = os.path.join(tmp, "cache")
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", self.run_real([w], cache))
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=0", self.run_real([w], cache))
            self.assertIn("PSX_SHARD_RESULT ok=0 failed=0 skipped=1 units=1 PENDING=0", self.run_real([w], cache))
            w["seeds"] = ["0x80100000", "0x80100100"]
            out = self.run_real([w], cache)
            self.assertIn("PSX_SHARD_RESULT ok=1 failed=0 skipped=0 units=1 PENDING=1", out)


if __name__ == "__main__":
    unittest.main()
