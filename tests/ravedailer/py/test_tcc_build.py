"""Shards built with tcc: filed under the cache's tcc tier, and nothing in them that tcc leaves
for the dynamic linker to find (a GCC builtin, a strong reference to a word the runtime may not
have)."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import asm
from asm import NOP, imm, jal, jr
from test_build_driver import run_generate
from tools.ravedailer import build

BASE = 0x80010000
TCC = shutil.which("tcc")
GCC = shutil.which("gcc")
NM = shutil.which("nm")
HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "codegen", "abi", "rd_shard.h")


def optional_words():
    """The runtime names the shard header binds weakly: the shards test for them before they
    read them, so a host without them must still load a shard."""
    with open(HEADER) as f:
        return [line.split()[2] for line in f if line.startswith("#pragma weak ")]


def program():
    # A leaf with a loop (a block leader with its shared slow part), called from the entry.
    leaf = BASE + 0x40
    words = [jal(leaf), NOP, jr(31), NOP] + [NOP] * 12
    words += [imm("addiu", 2, 0, 5), imm("addiu", 2, 2, -1), asm.branch("bne", 2, 0, -2), NOP, jr(31), NOP]
    return asm.psx_exe(words, entry=BASE)


def dynamic_symbols(path):
    """{name: nm's letter} of a library's dynamic symbols."""
    out = subprocess.run([NM, "-D", path], check=True, stdout=subprocess.PIPE).stdout.decode()
    syms = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            syms[parts[-1].split("@")[0]] = parts[-2]
    return syms


@unittest.skipUnless(TCC, "no tcc")
class TccShards(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.exe = os.path.join(self.dir.name, "p.exe")
        with open(self.exe, "wb") as f:
            f.write(program())
        self.out = os.path.join(self.dir.name, "cache")

    def shards(self, tier):
        return sorted(glob.glob(os.path.join(self.out, "t", tier, "*", "*", "*.so")))

    def test_the_compiler_word_and_a_tcc_cc_both_build_into_the_tcc_tier(self):
        for what, options in (("--compiler tcc", ["--compiler", "tcc"]), ("--cc tcc", ["--cc", TCC])):
            with self.subTest(what):
                shutil.rmtree(self.out, ignore_errors=True)
                rc, events = run_generate(self.exe, self.out, *options)
                self.assertEqual(rc, 0, events)
                shards = self.shards("tcc")
                self.assertEqual(len(shards), 1, shards)
                self.assertTrue(os.path.basename(shards[0]).startswith("80010000_"), shards)
                self.assertEqual(self.shards("gcc"), [])
                self.assertEqual(events[-1]["event"], "result")
                self.assertIn("/t/tcc/", events[-1]["shard"])

    @unittest.skipUnless(NM, "no nm")
    def test_no_builtin_is_left_undefined_and_the_optional_words_are_weak(self):
        rc, events = run_generate(self.exe, self.out, "--compiler", "tcc")
        self.assertEqual(rc, 0, events)
        syms = dynamic_symbols(self.shards("tcc")[0])
        self.assertEqual([n for n in syms if n.startswith("__builtin")], [])
        words = optional_words()
        self.assertIn("g_psx_zad_mode", words)
        # The shard's start-up sets g_psx_zad_mode where the host has it: every shard names it.
        self.assertIn("g_psx_zad_mode", syms)
        for name in words:
            if name in syms:
                self.assertIn(syms[name], ("v", "w"), name)
        self.assertEqual(syms.get("overlay_abi"), "T")

    @unittest.skipUnless(GCC, "no gcc")
    def test_a_cc_of_the_other_kind_than_the_compiler_word_is_refused(self):
        rc, events = run_generate(self.exe, self.out, "--compiler", "tcc", "--cc", GCC)
        self.assertEqual(rc, 2)
        self.assertIn("--compiler tcc, but %s is gcc" % GCC, events[-1]["message"])
        self.assertFalse(os.path.exists(self.out) and self.shards("tcc") + self.shards("gcc"))

    @unittest.skipUnless(GCC, "no gcc")
    def test_the_kind_of_a_compiler_is_told_by_the_compiler_itself(self):
        # Under another file name (as a toolchain may ship it) tcc is still tcc.
        renamed = os.path.join(self.dir.name, "cc")
        os.symlink(TCC, renamed)
        self.assertEqual([build.compiler_kind(c) for c in (TCC, renamed, GCC)], ["tcc", "tcc", "gcc"])


if __name__ == "__main__":
    unittest.main()
