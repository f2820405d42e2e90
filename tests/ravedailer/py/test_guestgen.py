"""The random guest programs of the differential check, read back by binutils' disassembler:
every word must be the instruction the program model says, with its registers and, for a
branch or jump, the address of its label."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "differential"))
import guestgen as g  # noqa: E402
import regressions  # noqa: E402

OBJDUMP = shutil.which("mipsel-linux-gnu-objdump")
BASE = 0x80010000
_LINE = re.compile(r"^([0-9a-f]{8}):\s+[0-9a-f]{8}\s+(\S+)\s*(.*)$")


def disassemble(code):
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        f.write(code)
        f.flush()
        out = subprocess.run([OBJDUMP, "-D", "-z", "-b", "binary", "-m", "mips:3000", "-EL", "--adjust-vma=0x%08X" % BASE,
                              "-M", "no-aliases,gpr-names=numeric", f.name], stdout=subprocess.PIPE, check=True).stdout
    lines = {}
    for ln in out.decode().splitlines():
        m = _LINE.match(ln)
        if m:
            lines[int(m.group(1), 16)] = (m.group(2), m.group(3))
    return lines


def expected(ins):
    """What objdump prints for ins: its mnemonic and the general registers it names, in order;
    None for a part it does not check."""
    m = ins.m
    if m == "nop":
        return "sll", [0, 0]
    if m == "la_hi":
        return "lui", [ins.rt]
    if m == "la_lo":
        return "ori", [ins.rt, ins.rs]
    if m == "special":
        return ".word", []
    if m == "cop2":
        return None, None
    if m in g.ALU3:
        return m, [ins.rd, ins.rs, ins.rt]
    if m in g.SHIFT_V:
        return m, [ins.rd, ins.rt, ins.rs]
    if m in g.SHIFT_SA:
        return m, [ins.rd, ins.rt]
    if m in g.IMM:
        return m, [ins.rt, ins.rs]
    if m == "lui":
        return m, [ins.rt]
    if m in g.LOADS + g.STORES:
        return m, [ins.rt, ins.rs]
    if m in ("div", "divu"):
        return m, [0, ins.rs, ins.rt]
    if m in ("mult", "multu"):
        return m, [ins.rs, ins.rt]
    if m in ("mfhi", "mflo"):
        return m, [ins.rd]
    if m in ("mthi", "mtlo", "jr"):
        return m, [ins.rs]
    if m == "jalr":
        return m, [ins.rs] if ins.rd == 31 else [ins.rd, ins.rs]
    if m in ("mfc0", "mtc0"):
        return m, [ins.rt]
    if m in g.GTE_MOVES:
        return m, [ins.rt, ins.rd]
    if m in ("lwc2", "swc2"):
        return m, [ins.rt, ins.rs]
    if m in g.BRANCH2:
        return m, [ins.rs, ins.rt]
    if m in g.BRANCH1 + g.LINK_BRANCHES:
        return m, [ins.rs]
    if m in ("j", "jal"):
        return m, []
    raise AssertionError("no expectation for %s" % m)


@unittest.skipUnless(OBJDUMP, "mipsel-linux-gnu-objdump is not installed")
class RandomProgramsDisassemble(unittest.TestCase):
    def check(self, prog):
        image, labels = prog.image(BASE)
        _, flat = prog.layout(BASE)
        got = disassemble(image[:labels["data"] - BASE])
        for addr, ins, _ in flat:
            name, regs = expected(ins)
            mnemonic, operands = got[addr]
            where = "%s at %08X (%s)" % (prog.name, addr, ins.text())
            if name is None:
                continue
            self.assertEqual(mnemonic, name, where)
            self.assertEqual([int(x) for x in re.findall(r"\$(\d+)", operands)][:len(regs)], regs, where)
            if ins.is_cti and ins.m not in ("jr", "jalr"):
                self.assertEqual(int(operands.split(",")[-1], 16), labels[ins.label], where)
            if ins.m in g.IMM + g.LOADS + g.STORES and ins.smc is None:
                last = operands.split(",")[-1]
                value = int(last.split("(")[0], 0)
                want = ins.imm & 0xFFFF if ins.m in ("andi", "ori", "xori") else ins.imm
                self.assertEqual(value, want, where)

    def test_every_shape_encodes_as_its_model_says(self):
        for shape in g.SHAPES:
            for seed in range(6):
                self.check(g.generate(seed, shape))

    def test_the_regression_programs_encode_as_written(self):
        for r in regressions.REGRESSIONS:
            self.check(r.program())


class RandomProgramsShape(unittest.TestCase):
    def test_a_seed_gives_the_same_program(self):
        self.assertEqual(g.generate(7, "hazards").image(BASE), g.generate(7, "hazards").image(BASE))

    def test_the_hazard_shape_holds_hazards_and_the_plain_one_none(self):
        self.assertGreater(sum(len(g.hazards(g.generate(s, "hazards"))) for s in range(10)), 20)
        for s in range(20):
            self.assertEqual(g.hazards(g.generate(s, "plain")), [], "plain_%d" % s)

    def test_every_kind_the_check_promises_appears(self):
        seen = set()
        for shape in g.SHAPES:
            for seed in range(20):
                for _, items in g.generate(seed, shape).functions:
                    for it in items:
                        for ins in (it if isinstance(it, tuple) else (it,)):
                            if not isinstance(ins, str):
                                seen.add(ins.m)
                                if ins.smc:
                                    seen.add("store into code")
        want = set(g.ALU3 + g.SHIFT_SA + g.SHIFT_V + g.IMM + g.MULDIV + g.LOADS + g.STORES + g.BRANCH2 +
                   g.BRANCH1 + g.LINK_BRANCHES + g.GTE_MOVES) | {"lui", "mfhi", "mflo", "mthi", "mtlo", "j", "jal",
                                                                 "jalr", "jr", "mfc0", "cop2", "lwc2", "swc2",
                                                                 "special", "store into code"}
        self.assertEqual(want - seen, set())


if __name__ == "__main__":
    unittest.main()
