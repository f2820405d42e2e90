"""The generator's BIOS mode on a small hand-made image: what reaches the module's sources."""

import contextlib
import io
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import asm
from asm import NOP, imm, j, jal, jr
from tools.ravedailer import bios_mode

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
ROM = 0xBFC00000
KERNEL_ROM = 0xBFC01000   # the kernel's bytes in ROM ...
KERNEL_RAM = 0x80000500   # ... and where the BIOS runs them
TABLE_RAM = 0x80000600    # A0 table in RAM (its ROM copy sits at KERNEL_ROM + 0x100)


def words_at(image, addr, words):
    off = addr - ROM
    for k, w in enumerate(asm.flatten(words)):
        struct.pack_into("<I", image, off + 4 * k, w & 0xFFFFFFFF)


def make_image():
    img = bytearray(512 * 1024)
    words_at(img, ROM, [j(KERNEL_RAM), NOP])                      # reset: straight into the kernel
    words_at(img, KERNEL_ROM, [jal(KERNEL_RAM + 0x20), NOP,      # kernel main calls a helper
                               j(KERNEL_RAM + 0x40), NOP])       # and ends in the halt loop
    words_at(img, KERNEL_ROM + 0x20, [jr(31), imm("addiu", 2, 0, 7)])  # helper: return 7
    words_at(img, KERNEL_ROM + 0x40, [j(KERNEL_RAM + 0x40), NOP])      # halt
    words_at(img, KERNEL_ROM + 0x60, [jr(31), imm("addiu", 2, 0, 9)])  # A0(01)
    struct.pack_into("<II", img, KERNEL_ROM + 0x100 - ROM, 0, KERNEL_RAM + 0x60)
    return bytes(img)


PROFILE = """
[program]
name = "Tiny"
entry_pc = "BFC00000"
[ravedailer]
seeds = "seeds.toml"
[[ravedailer.bios_vectors]]
ram_addr = "A0"
index_reg = 9
table_rom_addr = "%(table_rom)08X"
table_count = 2
table_ram_addr = "%(table_ram)08X"
[ravedailer.address_model]
[[ravedailer.address_model.copy]]
name = "kernel"
rom_lo = "%(krom)08X"
rom_hi = "%(krom_hi)08X"
ram_lo = "500"
runtime_base = "80000000"
kernel_bless = true
[ravedailer.runtime_exports]
shell_entry_phys = "520"
deliver_event_ret = "0"
""" % {"table_rom": KERNEL_ROM + 0x100, "table_ram": TABLE_RAM, "krom": KERNEL_ROM, "krom_hi": KERNEL_ROM + 0x110}

SEEDS = 'entries = ["80000500"]\nhalt = "80000540"\n'


class BiosMode(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.image = os.path.join(self.tmp, "bios.bin")
        with open(self.image, "wb") as f:
            f.write(make_image())
        self.profile = os.path.join(self.tmp, "bios.toml")
        with open(self.profile, "w") as f:
            f.write(PROFILE)
        with open(os.path.join(self.tmp, "seeds.toml"), "w") as f:
            f.write(SEEDS)
        self.src = os.path.join(self.tmp, "src")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def run_mode(self, *extra, image=None, profile=None):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            rc = bios_mode.main([image or self.image, "--profile", profile or self.profile, "--src", self.src,
                                 "--image-id", "Tiny BIOS"] + list(extra))
        return rc, out.getvalue(), err.getvalue()

    def test_sources_carry_the_exports_entries_bodies_and_identity(self):
        rc, out, err = self.run_mode()
        self.assertEqual(rc, 0, err)
        self.assertTrue(out.startswith("dump: "), out)
        self.assertIn("\nemit: ", out)
        with open(os.path.join(self.src, "rd_bios.c")) as f:
            c = f.read()
        for name in ("psx_bios_module_abi", "psx_bios_module_codegen_hash", "psx_bios_module_init",
                     "psx_bios_module_backend"):
            self.assertRegex(c, r"RD_API [^\n]*\b%s\(" % name)
        crc = zlib.crc32(make_image()) & 0xFFFFFFFF
        self.assertIn("psx_bios_module_identity[3] = {2u, 0x976CEF21u, 0x%08Xu}" % crc, c)
        # Entries by physical address: the reset, kernel main, its helper, the A0 function;
        # the halt loop stays with the runtime. Only kernel functions are blessed.
        entries = re.findall(r"\{0x([0-9A-F]{8})u, func_([0-9A-F]{8}), (\d)u\}", c)
        self.assertEqual(entries, [("00000500", "80000500", "1"), ("00000520", "80000520", "1"),
                                   ("00000560", "80000560", "1"), ("1FC00000", "BFC00000", "0")])
        bodies = re.findall(r"\{0x([0-9A-F]{8})u, 0x([0-9A-F]{8})u, 0x([0-9A-F]{8})u\}", c)
        self.assertIn(("00000520", "80000520", "80000528"), bodies)
        self.assertIn("{0x000000A0u, 9u, 2u, 0x80000600u}", c)
        self.assertIn('"Tiny BIOS"', c)
        self.assertIn("#define RD_HALT 0x80000540u", c)
        with open(os.path.join(self.src, "rd_funcs_0000.c")) as f:
            funcs = f.read()
        self.assertNotIn("func_80000540", funcs)
        main = funcs[funcs.index("void func_80000500("):]
        main = main[:main.index("\n}\n")]
        self.assertIn("RD_EXIT(0x80000540u)", main, "the jump to the halt loop leaves kernel main")

    @unittest.skipUnless(shutil.which("gcc"), "no gcc")
    def test_sources_compile_against_the_runtime_headers(self):
        rc, _, err = self.run_mode()
        self.assertEqual(rc, 0, err)
        for name in sorted(os.listdir(self.src)):
            if name.endswith(".c"):
                subprocess.run(["gcc", "-std=gnu11", "-fsyntax-only", "-Werror=implicit-function-declaration",
                                "-I" + REPO, "-I" + self.src, os.path.join(self.src, name)], check=True)

    def test_bad_inputs_are_refused_with_one_line(self):
        short = os.path.join(self.tmp, "short.bin")
        with open(short, "wb") as f:
            f.write(b"\0" * 1000)
        bad = os.path.join(self.tmp, "bad.toml")
        with open(bad, "w") as f:
            f.write(PROFILE.replace('rom_lo = "%08X"' % KERNEL_ROM, 'rom_lo = "xyz"'))
        outside = os.path.join(self.tmp, "outside.toml")
        with open(outside, "w") as f:
            f.write(PROFILE.replace('rom_hi = "%08X"' % (KERNEL_ROM + 0x110), 'rom_hi = "C0000010"'))
        cases = [
            ({"image": short}, "is 1000 bytes, not a 524288-byte BIOS image"),
            ({"image": os.path.join(self.tmp, "missing.bin")}, "cannot read"),
            ({"profile": bad}, "copy rom_lo: expected a hexadecimal text"),
            ({"profile": outside}, "outside the image"),
            ({"profile": os.path.join(self.tmp, "none.toml")}, "cannot read"),
        ]
        for kw, message in cases:
            with self.subTest(message=message):
                rc, _, err = self.run_mode(**kw)
                self.assertEqual(rc, 1)
                self.assertIn(message, err)
                self.assertEqual(len(err.strip().splitlines()), 1)


if __name__ == "__main__":
    unittest.main()
