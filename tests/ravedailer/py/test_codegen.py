"""Translated code against hand-computed results: each program is generated, compiled
with a stand-alone host (harness.c) and run; registers and events are compared."""

import contextlib
import glob
import io
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
from unittest import mock

import asm
from asm import NOP, alu, branch, imm, j, jal, jalr, jr, li, mem, mf, muldiv, regimm, shift, syscall
from tools.ravedailer import cli

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
CC = shutil.which("gcc") or shutil.which("cc")
BASE = 0x80010000
DATA = 0x80010400
RA = 31


def data_words(*words):
    return b"".join(struct.pack("<I", w & 0xFFFFFFFF) for w in words)


# What the runtime's reader asks of every game.toml before the tables a test gives (a set needs
# no [ravedailer] seeds), so the configuration hash reads the rest as the run would.
PROGRAM_TOML = '[game]\nname = "t"\nexe = "p.exe"\n[set]\ntitle = "t"\n'


def run(words, data=b"", entry=BASE, options=(), config=None, env=None, beside=None):
    code = asm.flatten(words)
    assert len(code) <= 256, "program overlaps its data"
    code += [NOP] * (256 - len(code))
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "p.exe")
        with open(exe, "wb") as f:
            f.write(asm.psx_exe(code, entry=entry, data=data))
        extra = list(options)
        if config is not None:
            toml = os.path.join(tmp, "game.toml")
            with open(toml, "w") as f:
                f.write(PROGRAM_TOML + config)
            for name, text in (beside or {}).items():
                with open(os.path.join(tmp, name), "w") as f:
                    f.write(text)
            extra += ["--config", toml]
        with contextlib.redirect_stdout(io.StringIO()):
            rc = cli.main(["generate", exe, "--out", os.path.join(tmp, "cache"), "--game-id", "t", "--no-build",
                           "--include", REPO] + extra)
        if rc != 0:
            raise AssertionError("generator failed: %d" % rc)
        src = glob.glob(os.path.join(tmp, "cache", "t", "gcc", "*", "*", "src", "*"))[0]
        prog = os.path.join(tmp, "prog")
        # The shard's own units: with precise geometry off its companion never runs.
        companion = set(cli.companion_sources(src))
        units = [p for p in sorted(glob.glob(os.path.join(src, "*.c"))) if p not in companion]
        argv = [CC, "-std=gnu11", "-O2", "-w", "-I" + REPO, "-I" + src, "-DENTRY=func_%08X" % entry,
                os.path.join(HERE, "harness.c")] + units + ["-o", prog]
        subprocess.run(argv, check=True)
        out = subprocess.run([prog, exe], check=True, stdout=subprocess.PIPE,
                             env=dict(os.environ, **(env or {}))).stdout.decode()
    res = {"events": []}
    for line in out.splitlines():
        parts = line.split()
        if parts[0] in ("call", "overflow", "break", "adel", "vsync_try", "ds_enter", "ds_ret", "gate", "leader",
                        "fenter", "fexit", "sprite_tag", "option_store", "mod_entry", "mod_replace", "mod_insn",
                        "mod_address", "override", "ws_slti", "ws_addi", "ws_bltz", "boundary"):
            res["events"].append(line)
        elif parts[0] in ("calls", "polls", "charged", "io_reads", "io_writes", "ld_reg", "gte_stalls", "bus_ram_stores",
                          "fetches",
                          "slow_loads", "byte_calls", "cycles", "credit_sel", "sel_credit", "last_target", "timing_target",
                          "timing_credit", "muldiv_ready"):
            res[parts[0]] = int(parts[1])
        else:
            res[parts[0]] = int(parts[1], 16)
    return res


RET = [jr(RA), NOP]


@unittest.skipUnless(CC, "no C compiler")
class LoadDelay(unittest.TestCase):
    DATA = data_words(0x11111111, 0x22222222, 0x43322110, 0x87766554)

    def test_cases(self):
        cases = [
            ("next instruction sees the old value",
             [li(4, DATA), imm("addiu", 5, 0, 5), mem("lw", 5, 0, 4), alu("addu", 6, 5, 0), alu("addu", 7, 5, 0)],
             {6: 5, 7: 0x11111111, 5: 0x11111111}),
            ("a write in the delay slot drops the load",
             [li(4, DATA), imm("addiu", 5, 0, 5), mem("lw", 5, 0, 4), imm("addiu", 5, 0, 7), alu("addu", 6, 5, 0)],
             {5: 7, 6: 7}),
            ("back-to-back loads into one register: the first never lands",
             [li(4, DATA), imm("addiu", 5, 0, 5), mem("lw", 5, 0, 4), mem("lw", 5, 4, 4), alu("addu", 6, 5, 0),
              alu("addu", 7, 5, 0)],
             {6: 5, 7: 0x22222222, 5: 0x22222222}),
            ("back-to-back loads into two registers",
             [li(4, DATA), imm("addiu", 5, 0, 1), imm("addiu", 6, 0, 2), mem("lw", 5, 0, 4), mem("lw", 6, 4, 4),
              alu("addu", 7, 6, 5), alu("addu", 8, 6, 0)],
             {7: 0x11111113, 8: 0x22222222}),
            ("LWR then LWL merges with the pending value",
             [li(4, DATA + 9), li(5, 0xFFFFFFFF), mem("lwr", 5, 0, 4), mem("lwl", 5, 3, 4), NOP,
              alu("addu", 6, 5, 0)],
             {6: 0x54433221}),
            ("LWL then LWR", [li(4, DATA + 10), li(5, 0xFFFFFFFF), mem("lwl", 5, 3, 4), mem("lwr", 5, 0, 4), NOP],
             {5: 0x65544332}),
            ("partial LWL keeps low bytes", [li(4, DATA + 8), li(5, 0xAABBCCDD), mem("lwl", 5, 1, 4), NOP],
             {5: 0x2110CCDD}),
            ("partial LWR keeps high bytes", [li(4, DATA + 11), li(5, 0xAABBCCDD), mem("lwr", 5, 0, 4), NOP],
             {5: 0xAABBCC43}),
            ("sign and zero extension",
             [li(4, DATA + 12), mem("lb", 5, 3, 4), mem("lbu", 6, 3, 4), mem("lh", 7, 2, 4), mem("lhu", 8, 2, 4), NOP],
             {5: 0xFFFFFF87, 6: 0x87, 7: 0xFFFF8776, 8: 0x8776}),
        ]
        for name, prog, want in cases:
            with self.subTest(name):
                res = run(prog + RET, self.DATA)
                for reg, val in want.items():
                    self.assertEqual(res["r%d" % reg], val, "r%d" % reg)
                self.assertEqual(res["pc"], 0)

    def test_immediate_coprocessor_read_in_the_delay_slot_drops_the_load(self):
        mtc0 = lambda rt, rd: (0x10 << 26) | (4 << 21) | (rt << 16) | (rd << 11)
        cases = [
            ("MFC0 of a register read at once", (0x10 << 26) | (5 << 16) | (2 << 11)),
            ("CFC0", (0x10 << 26) | (2 << 21) | (5 << 16) | (2 << 11)),
            ("MFC2 with COP2 off", cop2(0, 5, 1)),
        ]
        for name, read in cases:
            with self.subTest(name):
                res = run([li(9, 0x5A5A), mtc0(9, 2), cop2(4, 9, 1), li(4, DATA), imm("addiu", 5, 0, 0x99),
                           mem("lw", 5, 0, 4), read, alu("addu", 7, 5, 0), alu("addu", 8, 5, 0)] + RET, self.DATA)
                self.assertEqual(res["r5"], 0x5A5A)
                self.assertEqual(res["r7"], 0x5A5A)
                self.assertEqual(res["r8"], 0x5A5A)

    def test_load_in_the_return_delay_slot_is_handed_over(self):
        res = run([li(4, DATA), imm("addiu", 5, 0, 9), jr(RA), mem("lw", 5, 4, 4)], self.DATA)
        self.assertEqual(res["r5"], 9)
        self.assertEqual(res["ld_reg"], 5)
        self.assertEqual(res["ld_val"], 0x22222222)
        self.assertEqual(res["pc"], 0)

    def test_load_left_by_a_callee_is_taken_over(self):
        res = run([alu("addu", 16, RA, 0), imm("ori", 25, 0, 0x10AD), jal(0x80020000), NOP,
                   alu("addu", 10, 24, 0), alu("addu", 11, 24, 0), alu("addu", RA, 16, 0)] + RET)
        self.assertEqual(res["r10"], 0)
        self.assertEqual(res["r11"], 0xD1A7)
        self.assertEqual(res["ld_reg"], 0)


@unittest.skipUnless(CC, "no C compiler")
class Arithmetic(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("DIV edges",
             [li(8, -5), muldiv("div", 8, 0), mf("mflo", 10), mf("mfhi", 11),
              muldiv("divu", 8, 0), mf("mflo", 12), mf("mfhi", 13),
              li(14, 0x80000000), li(15, -1), muldiv("div", 14, 15), mf("mflo", 16), mf("mfhi", 17),
              imm("addiu", 18, 0, 7), muldiv("div", 18, 0), mf("mflo", 19),
              muldiv("div", 8, 18), mf("mflo", 20), mf("mfhi", 21)],
             {10: 1, 11: 0xFFFFFFFB, 12: 0xFFFFFFFF, 13: 0xFFFFFFFB, 16: 0x80000000, 17: 0, 19: 0xFFFFFFFF,
              20: 0, 21: 0xFFFFFFFB}),
            ("MULT and MULTU",
             [li(8, -5), imm("addiu", 9, 0, 7), muldiv("mult", 8, 9), mf("mfhi", 10), mf("mflo", 11),
              muldiv("multu", 8, 9), mf("mfhi", 12), mf("mflo", 13), imm("addiu", 14, 0, 3),
              r_mthi(14), r_mtlo(9), mf("mfhi", 15), mf("mflo", 16)],
             {10: 0xFFFFFFFF, 11: 0xFFFFFFDD, 12: 6, 13: 0xFFFFFFDD, 15: 3, 16: 7}),
            ("shifts and compares",
             [li(8, 0x80000000), shift("sra", 9, 8, 4), shift("srl", 10, 8, 4), imm("addiu", 11, 0, 33),
              alu("srav", 12, 11, 8), alu("slt", 13, 8, 0), alu("sltu", 14, 8, 0), imm("slti", 15, 8, -1),
              imm("sltiu", 16, 0, -1), alu("nor", 17, 0, 0), alu("sllv", 18, 11, 11), shift("sll", 0, 8, 1)],
             {9: 0xF8000000, 10: 0x08000000, 12: 0xC0000000, 13: 1, 14: 0, 15: 1, 16: 1, 17: 0xFFFFFFFF,
              18: 66, 0: 0}),
            ("immediates", [imm("addiu", 8, 0, -2), imm("andi", 9, 8, 0xF0F0), imm("ori", 10, 0, 0x8000),
                            imm("xori", 11, 8, 0xFFFF), asm.lui(12, 0x1234)],
             {8: 0xFFFFFFFE, 9: 0xF0F0, 10: 0x8000, 11: 0xFFFF0001, 12: 0x12340000}),
            ("ADDU wraps", [li(8, 0x7FFFFFFF), imm("addiu", 9, 0, 1), alu("addu", 10, 8, 9), alu("subu", 11, 0, 9)],
             {10: 0x80000000, 11: 0xFFFFFFFF}),
        ]
        for name, prog, want in cases:
            with self.subTest(name):
                res = run(prog + RET)
                for reg, val in want.items():
                    self.assertEqual(res["r%d" % reg], val, "r%d" % reg)

    def test_add_overflow_traps_at_its_pc(self):
        res = run([li(8, 0x7FFFFFFF), imm("addiu", 9, 0, 1), alu("add", 10, 8, 9)] + RET)
        self.assertIn("overflow 8001000C", res["events"])
        res = run([li(8, 0x80000000), imm("addi", 9, 8, -1)] + RET)
        self.assertIn("overflow 80010008", res["events"])


def r_mthi(rs):
    return asm.r(0, rs, 0, 0, 0, 17)


def r_mtlo(rs):
    return asm.r(0, rs, 0, 0, 0, 19)


@unittest.skipUnless(CC, "no C compiler")
class ControlFlow(unittest.TestCase):
    def test_branch_delay_slots(self):
        res = run([imm("addiu", 8, 0, 1), branch("beq", 8, 8, 2), imm("addiu", 2, 2, 1), imm("addiu", 2, 2, 0x10),
                   branch("bne", 8, 8, 2), imm("addiu", 2, 2, 0x100), imm("addiu", 2, 2, 0x1000),
                   regimm("bltz", 8, 1), NOP, imm("addiu", 2, 2, 0x2000)] + RET)
        self.assertEqual(res["r2"], 0x3101)

    def test_backward_loop_polls_each_time_it_is_taken(self):
        res = run([imm("addiu", 8, 0, 5), imm("addiu", 2, 2, 3), imm("addiu", 8, 8, -1), branch("bgtz", 8, 0, -3),
                   NOP] + RET)
        self.assertEqual(res["r2"], 15)
        self.assertEqual(res["polls"], 4)

    def test_cycles_are_charged(self):
        res = run([imm("addiu", 8, 0, 1), imm("addiu", 9, 0, 1)] + RET)
        self.assertEqual(res["charged"], 4)

    def test_jal_calls_through_the_table_and_continues(self):
        res = run([alu("addu", 16, RA, 0), jal(0x80020000), imm("addiu", 9, 0, 7), alu("addu", 10, 2, 0),
                   alu("addu", 17, RA, 0), alu("addu", RA, 16, 0)] + RET)
        self.assertIn("call 80020000 8001000C", res["events"])
        self.assertEqual((res["r9"], res["r10"], res["r17"], res["pc"]), (7, 0x100, 0x8001000C, 0))
        self.assertGreaterEqual(res["polls"], 1)

    def test_return_with_a_changed_ra_redirects_there(self):
        res = run([jal(0x80020000), NOP] + RET)
        self.assertEqual(res["pc"], 0x80010008)

    def test_callee_redirect_abandons_the_caller(self):
        res = run([imm("ori", 25, 0, 0xBEEF), jal(0x80020000), NOP, imm("addiu", 10, 0, 1)] + RET)
        self.assertEqual((res["pc"], res["r10"]), (0xBEEF0000, 0))

    def test_jalr_links_its_own_register(self):
        res = run([alu("addu", 16, RA, 0), li(8, 0x80030000), jalr(24, 8), NOP, alu("addu", RA, 16, 0)] + RET)
        self.assertIn("call 80030000 80010014", res["events"])
        self.assertEqual(res["r24"], 0x80010014)

    def test_bltzal_links_when_not_taken(self):
        res = run([alu("addu", 16, RA, 0), imm("addiu", 8, 0, 1), regimm("bltzal", 8, 4), NOP,
                   alu("addu", 17, RA, 0), alu("addu", RA, 16, 0)] + RET)
        self.assertEqual((res["r17"], res["calls"]), (0x80010010, 0))

    def test_register_jumps(self):
        # A known local target stays inside; an unknown one leaves with pc = target.
        local = run([li(8, BASE + 20), jr(8), imm("addiu", 9, 0, 1), imm("addiu", 9, 9, 0x10),
                     imm("addiu", 9, 9, 0x100)] + RET)
        self.assertEqual((local["r9"], local["pc"]), (0x101, 0))
        away = run([li(8, 0x80012340), jr(8), imm("addiu", 9, 0, 1)] + RET)
        self.assertEqual((away["r9"], away["pc"]), (1, 0x80012340))

    def test_jump_table_stays_inside(self):
        for index, want in ((0, 10), (1, 11), (2, 12), (3, 99), (0x80000000, 99)):
            with self.subTest(index=index):
                words, table = asm.switch_program(index, DATA)
                res = run(words, data_words(*table))
                self.assertEqual((res["r2"], res["pc"]), (want, 0))

    def test_j_to_another_function_leaves(self):
        res = run([jal(BASE + 0x40), NOP, j(BASE + 0x40), imm("addiu", 9, 0, 2)] + [NOP] * 12 + RET)
        self.assertEqual((res["pc"], res["r9"]), (BASE + 0x40, 2))

    def test_unsupported_instructions_are_left_to_the_interpreter(self):
        bc2f = 0x49000001
        res = run([imm("addiu", 9, 0, 3), bc2f, imm("addiu", 9, 9, 1)] + RET)
        self.assertEqual((res["pc"], res["r9"]), (BASE + 4, 3))
        res = run([imm("addiu", 9, 0, 1), branch("beq", 0, 0, 1), j(BASE), NOP] + RET)
        self.assertEqual((res["pc"], res["r9"]), (BASE + 4, 1))

    def test_syscall_and_break(self):
        res = run([imm("addiu", 4, 0, 1), syscall(0), alu("addu", 9, 2, 0)] + RET)
        self.assertEqual(res["r9"], 0x5CA11000)
        resumed = run([syscall(5), imm("addiu", 9, 0, 1)] + RET)
        self.assertEqual((resumed["r9"], resumed["pc"]), (1, 0))
        vectored = run([syscall(6), imm("addiu", 9, 0, 1)] + RET)
        self.assertEqual((vectored["r9"], vectored["pc"]), (0, 0x80000080))
        res = run([NOP, (7 << 16) | 0x0D] + RET)
        self.assertIn("break 7168 80010004 0", res["events"])  # the 20-bit code field of "break 7"


def cop2(rs, rt, rd):
    return (0x12 << 26) | (rs << 21) | (rt << 16) | (rd << 11)


@unittest.skipUnless(CC, "no C compiler")
class CostModel(unittest.TestCase):
    """Cycles and load credits against the interpreter's model, worked by hand: one cycle an
    instruction, a RAM load 1 + 7 (1 + 5 with a load still outstanding) that leaves 5 cycles of
    credit to its target, absorbed by the instructions after it until one names the target."""

    def test_instructions_after_a_load_run_on_its_credit(self):
        # lui, ori: 2; lw: 1 + 7; addiu: 1, then the credit (committed to r8) absorbs the
        # next four: addiu, addiu, jr, nop leave one cycle of it.
        res = run([li(4, DATA), mem("lw", 8, 0, 4), imm("addiu", 9, 0, 1), imm("addiu", 10, 0, 2),
                   imm("addiu", 11, 0, 3)] + RET, data_words(0x1234))
        self.assertEqual(res["r8"], 0x1234)
        self.assertEqual(res["cycles"], 11)
        self.assertEqual((res["credit_sel"], res["last_target"], res["timing_target"], res["timing_credit"]),
                         (8, 32, 32, 5))

    def test_the_run_after_a_loads_commit_spends_its_credit_step_by_step(self):
        # lui, ori: 2; lw: 1 + 7; addiu r9: 1, committing 5 cycles of credit to r8. Then a run:
        # each step absorbs one cycle until one names r8, which absorbs its own and clears it.
        cases = [
            # addiu, addu r8 absorbed (3 left, then cleared); addiu, jr, nop pay.
            ("named mid-run", [imm("addiu", 10, 0, 2), alu("addu", 11, 8, 0), imm("addiu", 12, 0, 3)], 14, 0),
            # addiu, addiu, jr, nop absorbed: one cycle of credit left.
            ("not named, credit left", [imm("addiu", 10, 0, 2), imm("addiu", 11, 0, 3)], 11, 1),
            # five steps absorb all five; the sixth pays.
            ("not named, credit spent", [imm("addiu", 10 + k, 0, k) for k in range(4)], 12, 0),
        ]
        for name, run_steps, cycles, left in cases:
            with self.subTest(name):
                res = run([li(4, DATA), mem("lw", 8, 0, 4), imm("addiu", 9, 0, 1)] + run_steps + RET,
                          data_words(0x1234))
                self.assertEqual(res["r8"], 0x1234)
                self.assertEqual(res["cycles"], cycles)
                self.assertEqual((res["credit_sel"], res["sel_credit"], res["last_target"], res["timing_target"],
                                  res["timing_credit"]), (8, left, 32, 32, 5))

    def test_naming_the_loaded_register_takes_its_credit_away(self):
        # The first addu commits the credit after its own read; the second absorbs one cycle
        # and then clears it, so jr and nop pay: 2 + 8 + 1 + 0 + 1 + 1.
        res = run([li(4, DATA), mem("lw", 8, 0, 4), alu("addu", 9, 8, 0), alu("addu", 10, 8, 0)] + RET,
                  data_words(7))
        self.assertEqual((res["r9"], res["r10"]), (0, 7), "the first addu is in the load's delay")
        self.assertEqual(res["cycles"], 13)

    def test_back_to_back_loads_charge_the_outstanding_rate(self):
        # Second lw: its base cycle, then 5 (a load was outstanding): 2 + 8 + 6 + 1 (addiu,
        # credit slot 0 is empty) + jr and nop on r9's credit.
        res = run([li(4, DATA), mem("lw", 8, 0, 4), mem("lw", 9, 4, 4), imm("addiu", 10, 0, 1)] + RET,
                  data_words(1, 2))
        self.assertEqual(res["cycles"], 17)

    def test_a_warm_loop_head_whose_commits_are_idle_adds_its_cycles_at_once(self):
        # Four passes of a loop with the console's cache and polls that find nothing, lines of
        # four words:
        #   +00 lui a0 | ori a0 | addiu s0, zero, 4 | nop
        #   +10 L: addiu t1..t6 (six) | X | Y | Z | addiu s0, -1 | bne s0, zero, L | D | jr ra | nop
        # Before the loop 7 + 4 = 11. A pass is 13 steps; the first pays the four lines it
        # enters (7 each) and a warm one nothing, and each later head finds its commits idle.
        plain = imm("addiu", 15, 0, 1), imm("addiu", 24, 0, 2), imm("addiu", 25, 0, 3)
        lw_t0 = mem("lw", 8, 0, 4)
        cases = [
            # 11 + (13 + 28) + 3 * 13 = 91; jr and nop 93. Nothing loaded: credit 0 throughout.
            ("nothing loaded", [NOP] + list(plain), NOP, 93, (0, 0, 32, 32, 0)),
            # X loads t0 (1 + 7, the head's commit having left the last target at 32) and Y
            # commits its 5 to t0. Cold: the miss at +30 drops it: 11 + 48 = 59. Warm: the head
            # commits again, X 8, Y pays, and the rest run on the credit: 15 a pass, 104; jr
            # and nop pay: 106, t0's credit spent.
            ("a load each pass", [lw_t0] + list(plain), NOP, 106, (8, 0, 32, 32, 5)),
            # The load in the back edge's delay slot: the head commits its 5 to t0 after its own
            # cycle, and the next five steps run on it. Cold 11 + 32 + 8 = 51; warm 1 + 0 + 5 +
            # 8 = 14 a pass: 93; jr misses (7 + 1) and commits, nop runs on the credit: 101.
            ("a load in the delay slot", list(plain), lw_t0, 101, (8, 4, 32, 32, 5)),
        ]
        env = {"HARNESS_ICACHE": "1", "HARNESS_POLL_SKIP": "1", "HARNESS_STORE_LINES": "%X" % (DATA + 0x400)}
        for name, tail, slot, cycles, state in cases:
            with self.subTest(name):
                body = [imm("addiu", 9 + k, 9 + k, k + 1) for k in range(6)] + tail
                back = -(len(body) + 2) & 0xFFFF
                res = run([li(4, DATA), imm("addiu", 16, 0, 4), NOP] + body +
                          [imm("addiu", 16, 16, -1), branch("bne", 16, 0, back), slot] + RET, data_words(7), env=env)
                self.assertEqual((res["r9"], res["r14"], res["r16"], res["polls"]), (4, 24, 0, 0))
                self.assertEqual(res["r8"], 7 if lw_t0 in tail + [slot] else 0)
                self.assertEqual(res["cycles"], cycles)
                self.assertEqual((res["credit_sel"], res["sel_credit"], res["last_target"], res["timing_target"],
                                  res["timing_credit"]), state)

    def test_a_ram_byte_is_timed_as_a_word_in_line_unless_a_dma_steals_cycles(self):
        # lui, ori: 2; lbu: 1 + 7; addiu: 1 (its commit selects r8's credit); lb: its base on
        # that credit, which the load then drops, and 7 (nothing outstanding); nop: 1 (its
        # commit selects r10's); jr and nop on r10's credit: 19. Where a DMA steals cycles the
        # runtime's byte load (the harness's: a word's timing) takes both, and no other path.
        prog = [li(4, DATA), mem("lbu", 8, 1, 4), imm("addiu", 9, 0, 1), mem("lb", 10, 3, 4), NOP] + RET
        for env, calls in ((None, 0), ({"HARNESS_DMA_PENALTY": "1"}, 2)):
            with self.subTest(env=env):
                res = run(prog, data_words(0x80FF3400), env=env)
                self.assertEqual((res["r8"], res["r10"]), (0x34, 0xFFFFFF80))
                self.assertEqual(res["byte_calls"], calls)
                self.assertEqual(res["slow_loads"], 0)
                self.assertEqual(res["cycles"], 19)
                self.assertEqual((res["credit_sel"], res["last_target"], res["timing_target"], res["timing_credit"]),
                                 (10, 32, 32, 5))

    def test_loads_take_the_runtimes_paths_from_a_call_out_that_blocks_them(self):
        # Three passes of a word and a byte load, polled at the back edge. At the first poll the
        # harness blocks plain RAM loads, or makes a DMA steal cycles: the loads of the later
        # passes go to the runtime, though the first pass found them plain.
        prog = [li(4, DATA), imm("addiu", 11, 0, 3), mem("lw", 8, 0, 4), mem("lbu", 9, 1, 4),
                imm("addiu", 11, 11, -1), branch("bne", 11, 0, -4), NOP] + RET
        for change, slow_words, byte_calls in (("load_block", 2, 2), ("dma", 0, 2)):
            with self.subTest(change=change):
                res = run(prog, data_words(0x80FF3400), env={"HARNESS_AT_POLL": change})
                self.assertEqual((res["r8"], res["r9"]), (0x80FF3400, 0x34))
                self.assertEqual((res["slow_loads"], res["byte_calls"]), (slow_words, byte_calls))

    def test_with_load_timing_off_ram_loads_stay_in_line_and_charge_nothing(self):
        # lui, ori and the nop: 3; the two loads: nothing; jr and its nop: 2.
        prog = [li(4, DATA), mem("lw", 8, 0, 4), mem("lbu", 9, 1, 4), NOP] + RET
        res = run(prog, data_words(0x80FF3400), env={"HARNESS_NO_LOAD_DELAY": "1"})
        self.assertEqual((res["r8"], res["r9"]), (0x80FF3400, 0x34))
        self.assertEqual((res["slow_loads"], res["byte_calls"]), (0, 0))
        self.assertEqual(res["cycles"], 5)

    def test_reading_lo_waits_for_the_multiply(self):
        # mult at cycle 3 with a 2-bit operand is ready 7 later; mflo at 4 waits 6: 2 + 1 + 1 + 6 + 2.
        res = run([imm("addiu", 8, 0, 3), imm("addiu", 9, 0, 5), muldiv("mult", 8, 9), mf("mflo", 10)] + RET)
        self.assertEqual(res["r10"], 15)
        self.assertEqual(res["cycles"], 12)

    def test_the_wait_for_lo_is_the_same_in_compiled_code_and_through_the_runtime(self):
        # k instructions between mult (ready at 10) and mflo (at 4 + k): it waits 6 - k, none
        # when the result is due next cycle (k = 5), which mflo's own cycle covers. With the
        # store-watch words the wait stays in the compiled code; without, the runtime takes it.
        for k, cycles in ((0, 12), (3, 12), (4, 12), (5, 11), (6, 12)):
            prog = [imm("addiu", 8, 0, 3), imm("addiu", 9, 0, 5), muldiv("mult", 8, 9)] + [NOP] * k + \
                [mf("mflo", 10)] + RET
            for env in (None, {"HARNESS_STORE_LINES": "80100000"}):
                with self.subTest(k=k, inline=env is not None):
                    res = run(prog, env=env)
                    self.assertEqual(res["r10"], 15)
                    self.assertEqual(res["cycles"], cycles)

    def test_wide_multiplier_takes_longer(self):
        # A 21-bit rs takes 14 cycles: multu at cycle 4 is ready at 18, mfhi at 5 waits 13.
        res = run([li(8, 0x00100000), imm("addiu", 9, 0, 2), muldiv("multu", 8, 9), mf("mfhi", 10)] + RET)
        self.assertEqual(res["cycles"], 4 + 13 + 2 + 1)

    def test_the_multiply_latency_follows_the_width_of_rs(self):
        # Up to 11 significant bits 7 cycles, up to 20 10, else 14; a signed rs counts its sign
        # bits. lui, ori, addiu: 3; the multiply at 4 is ready at 4 + lat; mflo at 5 waits for
        # it; jr, nop: lat + 6.
        cases = [("mult", 0, 7), ("mult", 0x7FF, 7), ("mult", 0x800, 10), ("mult", 0xFFFFF, 10),
                 ("mult", 0x100000, 14), ("mult", 0x7FFFFFFF, 14), ("mult", 0xFFFFFFFF, 7),
                 ("mult", 0xFFFFF800, 7), ("mult", 0xFFFFF7FF, 10), ("mult", 0xFFF00000, 10),
                 ("mult", 0xFFEFFFFF, 14), ("mult", 0x80000000, 14),
                 ("multu", 0x7FF, 7), ("multu", 0x800, 10), ("multu", 0x100000, 14), ("multu", 0xFFFFFFFF, 14),
                 ("multu", 0xFFFFF800, 14)]
        for op, x, lat in cases:
            with self.subTest(op=op, rs=hex(x)):
                res = run([li(8, x), imm("addiu", 9, 0, 1), muldiv(op, 8, 9), mf("mflo", 10)] + RET)
                self.assertEqual(res["r10"], x)
                self.assertEqual(res["cycles"], lat + 6)

    def test_the_wait_leaves_the_ready_cycle_and_the_credit_as_the_runtime_does(self):
        # mult at cycle 3 is ready at 10; with k nops mflo runs its step at 4 + k. Due next cycle
        # (k = 5) it waits nothing and the ready cycle moves to 9; a second read finds it due.
        # With a load's credit: lui, ori 2; lw t0 1 + 7; addiu t1 11 commits 5 to t0; the
        # multiply (ready at 18, or 48 for a divide) and mflo run on it (5 -> 3); the wait of 7
        # (37) takes the rest, so jr and nop pay: 20 (50).
        def mul(k, *reads):
            return [imm("addiu", 8, 0, 3), imm("addiu", 9, 0, 5), muldiv("mult", 8, 9)] + [NOP] * k + \
                [mf("mflo", 10)] + list(reads) + RET

        def on_credit(op):
            return [li(4, DATA), mem("lw", 8, 0, 4), imm("addiu", 9, 0, 3), muldiv(op, 9, 9), mf("mflo", 10)] + RET

        # A loop run twice with the console's cache (lines of 4 words, a miss at word w costs
        # 7 - w) keeps the second pass's wait in line: addiu s0 | L: mult | k nops | mflo |
        # addiu s0, -1 | bne | nop | jr | nop. k = 3, cold: 8; mult 9; 10, 11, miss 19; mflo 20;
        # 21, 22, miss 30. Warm: mult 31 (ready 38); 32 .. 34; mflo 35 waits 3; 39 .. 41; jr and
        # nop hit: 43. k = 5, cold: 8; mult 9; 10, 11, miss 19, 20, 21; mflo 22; miss 30, 31, 32.
        # Warm: mult 33 (ready 40); 34 .. 38; mflo 39 is due next cycle (ready 39); 40 .. 42;
        # jr hits 43, nop misses 51.
        def looped(k):
            return [imm("addiu", 16, 0, 2), muldiv("mult", 0, 0)] + [NOP] * k + \
                [mf("mflo", 10), imm("addiu", 16, 16, -1), branch("bne", 16, 0, -(k + 4) & 0xFFFF), NOP] + RET

        # A fill between, cold: lui misses 8; ori, addiu 10; multu 11 (21-bit rs, ready at 25);
        # mflo misses 18 + 1 and waits 6; jr and nop hit: 27.
        filled = [li(8, 0x00100000), imm("addiu", 9, 0, 2), muldiv("multu", 8, 9), mf("mflo", 10)] + RET
        cases = [
            ("a fill between", filled, 0x200000, 27, 25, 0),
            ("looped, waits 3", looped(3), 0, 43, 38, 0),
            ("looped, due next cycle", looped(5), 0, 51, 39, 0),
            ("waits 2", mul(4), 15, 12, 10, 0),
            ("due next cycle", mul(5), 15, 11, 9, 0),
            ("due already", mul(6), 15, 12, 10, 0),
            ("a second read", mul(0, mf("mfhi", 11)), 15, 13, 10, 0),
            ("a second read when due next cycle", mul(5, mf("mfhi", 11)), 15, 12, 9, 0),
            # beq 4, its nop 5, over one to mflo at 6, which waits 4; mfhi 11; jr, nop 13.
            ("two reads after a join", [imm("addiu", 8, 0, 3), imm("addiu", 9, 0, 5), muldiv("mult", 8, 9),
                                        branch("beq", 0, 0, 2), NOP, NOP, mf("mflo", 10), mf("mfhi", 11)] + RET,
             15, 13, 10, 0),
            ("a multiply on a credit", on_credit("multu"), 9, 20, 18, 0),
            ("a divide on a credit", on_credit("divu"), 1, 50, 48, 0),
        ]
        for name, prog, lo, cycles, ready, credit in cases:
            for env in (None, {"HARNESS_STORE_LINES": "80100000"}):
                if name.startswith("looped") or name == "a fill between":
                    env = dict(env or {}, HARNESS_ICACHE="1")
                with self.subTest(name, inline="HARNESS_STORE_LINES" in (env or {})):
                    res = run(prog, data_words(7), env=env)
                    self.assertEqual(res["r10"], lo)
                    self.assertEqual((res["cycles"], res["muldiv_ready"], res["sel_credit"]), (cycles, ready, credit))

    def test_straight_runs_with_a_load_a_line_crossing_and_a_multiply(self):
        # A loop run twice with the console's cache, cold then warm; each line is 4 words.
        #   +00 lui a0 | ori a0 | lui t1, 0x10 | addiu s0, zero, 2
        #   +10 L: lw t0 | addiu t2 | X1 | X2
        #   +20 X3 | X4 | multu t1, t1 | addiu s0, -1
        #   +30 bne s0, zero, L | nop | mflo t7 | jr ra
        #   +40 nop
        # Cold: lui misses (7) + 4 = 11; lw misses (7), 1 + 7 = 26, credit 5 pending on t0;
        # addiu t2 27 commits it; X1, X2 run on it (5 -> 3); X3 misses (7), which drops it:
        # 34 + 1; X4 36; multu 37; addiu 38; bne misses (7) + 1 = 46; nop 47.
        # Warm: lw 48 + 7 = 55; addiu t2 56 commits 5 again; X1 .. X4 run on it (5 -> 1).
        # When X4 leaves t0 alone multu absorbs the last cycle (56) and is ready at 56 + 14
        # (21-bit rs) = 70; addiu, bne, nop 59; mflo 60 waits 10; jr 71; nop misses (7) + 1 = 79.
        # When X4 names t0 it takes the rest away: multu 57, everything after one later: 80.
        # When X2 names it, X2 takes the rest after absorbing its own cycle: X3, X4 pay, 82.
        # A store cutting the run changes neither.
        names_t0, leaves_t0 = imm("addiu", 13, 8, 4), imm("addiu", 13, 0, 4)
        store = mem("sw", 10, 0x100, 4)
        x12 = (imm("addiu", 11, 0, 2), imm("addiu", 12, 0, 3))
        cases = [
            ("X4 names the loaded register", x12 + (imm("addiu", 14, 0, 5), names_t0), 80),
            ("X4 leaves it alone", x12 + (imm("addiu", 14, 0, 5), leaves_t0), 79),
            ("X2 names it mid-run", (x12[0], imm("addiu", 12, 8, 3), imm("addiu", 14, 0, 5), leaves_t0), 82),
            ("a store cuts the run at the line", x12 + (store, leaves_t0), 79),
            ("a store cuts it before the line", (store,) + x12[1:] + (imm("addiu", 14, 0, 5), names_t0), 80),
        ]
        for name, xs, cycles in cases:
            with self.subTest(name):
                res = run([li(4, DATA), asm.lui(9, 0x10), imm("addiu", 16, 0, 2),
                           mem("lw", 8, 0, 4), imm("addiu", 10, 0, 1)] + list(xs) +
                          [muldiv("multu", 9, 9), imm("addiu", 16, 16, -1), branch("bne", 16, 0, -9 & 0xFFFF), NOP,
                           mf("mflo", 15)] + RET,
                          data_words(7), env={"HARNESS_ICACHE": "1"})
                self.assertEqual((res["r8"], res["r13"], res["r15"]), (7, 11 if xs[-1] == names_t0 else 4, 0))
                self.assertEqual(res["cycles"], cycles)
                self.assertEqual(res["fetches"], 5, "one miss per line, the loop's in the cold pass only")
                # The last miss dropped the selected credit; X1's commit of nothing left target 32.
                self.assertEqual((res["credit_sel"], res["last_target"], res["timing_target"], res["timing_credit"]),
                                 (0, 32, 32, 5))

    def test_forward_branches_join_with_what_both_ways_leave(self):
        # lui, ori: 2; lw t0: 1 + 7; addiu t1 11 commits 5 to t0. The branch (to +7) and its
        # delay slot run on the credit.
        # Clearing: +6 (fall-through only) names t0: absorbs its cycle, clears the rest; +7
        # names t0 too: taken it absorbs its own and clears, jr and nop pay: 13; not taken
        # +7, jr, nop pay: 14.
        # Committing: a load in the delay slot (absorbed, then 1 + 5 + 2: 18) leaves its
        # target pending on the taken way; +6 commits it on the other. Either way the credit
        # goes to t4 by +7 (19) and jr and nop run on it: 19; jr's commit of nothing leaves
        # the last target at 32.
        lw_t0 = [li(4, DATA), mem("lw", 8, 0, 4), imm("addiu", 9, 0, 1)]
        tail = RET
        cases = [
            ("clear, taken", branch("beq", 0, 0, 2), NOP, imm("addiu", 10, 8, 0), imm("addiu", 11, 8, 0), 13),
            ("clear, not taken", branch("bne", 0, 0, 2), NOP, imm("addiu", 10, 8, 0), imm("addiu", 11, 8, 0), 14),
            ("commit, taken", branch("beq", 0, 0, 2), mem("lw", 12, 4, 4), imm("addiu", 10, 0, 0),
             imm("addiu", 11, 0, 0), 19),
            ("commit, not taken", branch("bne", 0, 0, 2), mem("lw", 12, 4, 4), imm("addiu", 10, 0, 0),
             imm("addiu", 11, 0, 0), 19),
        ]
        for name, br, slot, fall, join, cycles in cases:
            with self.subTest(name):
                res = run(lw_t0 + [br, slot, fall, join] + tail, data_words(7, 9))
                self.assertEqual(res["r8"], 7)
                self.assertEqual(res["cycles"], cycles)
                if name.startswith("commit"):
                    self.assertEqual((res["r12"], res["credit_sel"], res["last_target"], res["timing_target"]),
                                     (9, 12, 32, 32))

    def test_a_branch_into_the_middle_of_another_line_fetches_it(self):
        # +08 beq zero, zero to +24, the only way there: lui misses (7) + 1, ori, beq, nop: 11;
        # addiu at +24, the line's second word, misses (7 - 1) + 1: 18; jr, nop: 20. Two lines
        # fetched.
        res = run([li(4, DATA), branch("beq", 0, 0, 6), NOP, jr(RA), NOP, NOP, NOP, NOP,
                   imm("addiu", 8, 0, 1)] + RET, env={"HARNESS_ICACHE": "1"})
        self.assertEqual(res["r8"], 1)
        self.assertEqual((res["cycles"], res["fetches"]), (20, 2))

    def test_fetch_is_asked_once_per_cache_line_of_straight_code(self):
        res = run([imm("addiu", 8, 0, 1)] * 6 + RET)  # eight words: two lines
        self.assertEqual(res["fetches"], 2)


@unittest.skipUnless(CC, "no C compiler")
class Gte(unittest.TestCase):
    def test_moves_commands_and_memory(self):
        mtc0_sr = (0x10 << 26) | (4 << 21) | (8 << 16) | (12 << 11)
        res = run([li(8, 0x40000000), mtc0_sr, imm("addiu", 9, 0, 0x100), cop2(4, 9, 0),  # MTC2 r9 -> d0
                   (0x12 << 26) | (1 << 25) | 0x23,                                          # command 0x23
                   imm("addiu", 10, 0, 1), cop2(0, 10, 1), alu("addu", 11, 10, 0), alu("addu", 12, 10, 0),
                   cop2(6, 9, 3), cop2(2, 13, 3), NOP,
                   li(4, DATA), (0x3A << 26) | (4 << 21) | (1 << 16) | 0,                     # SWC2 d1 -> DATA
                   (0x32 << 26) | (4 << 21) | (2 << 16) | 0, cop2(0, 14, 2), NOP]            # LWC2 DATA -> d2
                  + RET, data_words(0))
        self.assertEqual((res["r11"], res["r12"]), (1, 0x123), "MFC2 is a delayed load while COP2 is on")
        self.assertEqual(res["r13"], 0xC0000100)
        self.assertEqual(res["r14"], 0x123)
        self.assertGreaterEqual(res["gte_stalls"], 5)

    def test_mfc2_is_immediate_while_cop2_is_off(self):
        res = run([imm("addiu", 9, 0, 7), cop2(4, 9, 5), imm("addiu", 10, 0, 1), cop2(0, 10, 5),
                   alu("addu", 11, 10, 0)] + RET)
        self.assertEqual(res["r11"], 7)


@unittest.skipUnless(CC, "no C compiler")
class Memory(unittest.TestCase):
    def test_swl_swr(self):
        res = run([li(4, DATA), li(5, 0x11223344), mem("swl", 5, 1, 4), mem("swr", 5, 6, 4),
                   mem("lw", 6, 0, 4), mem("lw", 7, 4, 4), NOP], data_words(0xAAAAAAAA, 0xAAAAAAAA))
        self.assertEqual((res["r6"], res["r7"]), (0xAAAA1122, 0x3344AAAA))

    def test_stores_of_each_width(self):
        res = run([li(4, DATA), li(5, 0x8899AABB), mem("sw", 5, 0, 4), mem("sh", 5, 4, 4), mem("sb", 5, 7, 4),
                   mem("lw", 6, 0, 4), mem("lw", 7, 4, 4), NOP], data_words(0, 0))
        self.assertEqual((res["r6"], res["r7"]), (0x8899AABB, 0xBB00AABB))

    def test_io_goes_through_the_bus(self):
        res = run([li(4, 0x1F801070), mem("lw", 5, 0, 4), mem("sw", 5, 4, 4), NOP])
        self.assertEqual((res["r5"], res["io_reads"], res["io_writes"]), (0xA5A5A5A5, 1, 1))

    def test_a_store_beside_watched_code_stays_inline(self):
        # DATA and DATA + 0x80 share the code's page; with the maps, only the watched line's
        # store is a call, whichever of the two comes first: the unwatched lines the first
        # store finds round its own end at a watched one, above or below. Without the maps
        # every store is a call.
        def prog(first, second):
            return [li(4, DATA), li(5, 0x12345678), mem("sw", 5, first, 4), mem("sw", 5, second, 4),
                    mem("lw", 6, 0, 4), mem("lw", 7, 0x80, 4), NOP]
        for order, lines, bus in (((0, 0x80), "%X" % (DATA + 0x80), 1), ((0x80, 0), "%X" % DATA, 1),
                                  ((0, 0x80), "%X,%X" % (DATA, DATA + 0x80), 2), ((0, 0x80), None, 2)):
            with self.subTest(order=order, lines=lines):
                res = run(prog(*order), env={"HARNESS_STORE_LINES": lines} if lines else None)
                self.assertEqual((res["r6"], res["r7"], res["bus_ram_stores"]), (0x12345678, 0x12345678, bus))

    def test_a_store_into_a_page_of_interpreted_code_takes_the_bus(self):
        # The page beside the code watches no line, so the first store may take the whole
        # page as unwatched, but not a page that holds interpreted code: each store there
        # goes to the bus, which tells the interpreter its code may have changed.
        other = 0x80011000
        prog = [li(4, other), li(5, 0x12345678), mem("sw", 5, 0, 4), mem("sw", 5, 0x80, 4),
                mem("lw", 6, 0, 4), mem("lw", 7, 0x80, 4), NOP]
        for pages, bus in ((None, 0), ("%X" % other, 2)):
            with self.subTest(pages=pages):
                env = {"HARNESS_STORE_LINES": "%X" % (DATA + 0x200)}
                if pages:
                    env["HARNESS_EXEC_PAGES"] = pages
                res = run(prog, env=env)
                self.assertEqual((res["r6"], res["r7"], res["bus_ram_stores"]), (0x12345678, 0x12345678, bus))

    def test_a_store_after_the_cache_is_isolated_takes_the_bus(self):
        # A store works out that the stores after it may stay in line until the function calls
        # out or a fill runs (so the three stand in one cache line, with the cache model on);
        # mtc0 isolating the cache (SR bit 16) changes that without either.
        mtc0_sr = (0x10 << 26) | (4 << 21) | (8 << 16) | (12 << 11)
        prog = [li(4, DATA), li(5, 0x12345678), li(8, 0x10000), NOP, NOP,
                mem("sw", 5, 0, 4), mtc0_sr, mem("sw", 5, 8, 4), NOP,             # the line at +0x20
                li(8, 0), mtc0_sr, mem("sw", 5, 0x10, 4),                        # the line at +0x30
                mem("lw", 6, 0, 4), mem("lw", 7, 0x10, 4), NOP]
        res = run(prog, data_words(*[0] * 8), env={"HARNESS_ICACHE": "1", "HARNESS_STORE_LINES": "%X" % (DATA + 0x200)})
        self.assertEqual((res["r6"], res["r7"], res["bus_ram_stores"]), (0x12345678, 0x12345678, 1))

    def test_a_store_after_a_call_out_that_watches_its_line_takes_the_bus(self):
        # The first store finds the line unwatched, and the second, to the same line, may take
        # that as known; the I/O store between calls out, and the runtime marks the line then.
        prog = [li(4, DATA), li(5, 0x12345678), li(9, 0x1F801070), NOP,
                mem("sw", 5, 0, 4), mem("sw", 5, 0, 9), mem("sw", 5, 4, 4), mem("sw", 5, 8, 4),
                mem("lw", 6, 4, 4), NOP]
        for watches, bus in ((None, 0), ("%X" % DATA, 2)):
            with self.subTest(watches=watches):
                env = {"HARNESS_STORE_LINES": "%X" % (DATA + 0x200)}
                if watches:
                    env["HARNESS_IO_WATCHES"] = watches
                res = run(prog, data_words(*[0] * 8), env=env)
                self.assertEqual((res["r6"], res["io_writes"], res["bus_ram_stores"]), (0x12345678, 1, bus))

    def test_misaligned_word_load_is_an_address_error(self):
        res = run([li(4, DATA + 2), mem("lw", 5, 0, 4), NOP] + RET)
        self.assertIn("adel 80010402 80010008", res["events"])

    def test_a_misaligned_load_charges_nothing_of_its_own(self):
        # The faulting load is the third or fourth instruction (at +8 or +C). Before it: lui, ori
        # one cycle each, and an aligned lw its 1 + 7, whose credit stays in flight for r8
        # (target 8, credit 5, none selected): the failed RAM test commits and charges nothing.
        # Each address is one the RAM test alone would pass; the pairs through one base share
        # one test, which a misaligned base fails for the first of them.
        cases = [
            ("lw at +2", [mem("lw", 9, 2, 4)], "80010402 80010008", 2, None),
            ("lw at +1", [mem("lw", 9, 1, 4)], "80010401 80010008", 2, None),
            ("lh at +3", [mem("lh", 9, 3, 4)], "80010403 80010008", 2, None),
            ("lhu at +1", [mem("lhu", 9, 1, 4)], "80010401 80010008", 2, None),
            ("lw at +3 after a load", [mem("lw", 8, 0, 4), mem("lw", 9, 3, 4)], "80010403 8001000C", 10, 8),
            ("lh at +1 after a load", [mem("lw", 8, 0, 4), mem("lh", 9, 1, 4)], "80010401 8001000C", 10, 8),
        ]
        for name, loads, adel, cycles, target in cases:
            with self.subTest(name):
                res = run([li(4, DATA)] + loads + [NOP] + RET, data_words(1, 2))
                self.assertIn("adel " + adel, res["events"])
                self.assertEqual(res["cycles"], cycles)
                if target is not None:
                    self.assertEqual((res["timing_target"], res["timing_credit"], res["credit_sel"]), (target, 5, 0))

    def test_a_run_through_a_misaligned_base_faults_at_its_first_load(self):
        # Loads through one base whose offsets are multiples of their widths: the base's low
        # bits decide for all. A base at +2 suits halfwords, not words; one at +1 neither.
        cases = [
            ("words at +2", DATA + 2, [mem("lw", 8, 0, 4), mem("lw", 9, 4, 4)], "adel 80010402 80010008"),
            ("a halfword, then a word at +2", DATA + 2, [mem("lh", 8, 0, 4), mem("lw", 9, 4, 4)],
             "adel 80010406 8001000C"),
            ("halfwords at +1", DATA + 1, [mem("lhu", 8, 0, 4), mem("lh", 9, 2, 4)], "adel 80010401 80010008"),
        ]
        for name, base, loads, adel in cases:
            with self.subTest(name):
                text = generated_source([li(4, base)] + loads + [NOP] + RET)
                self.assertEqual(text.count("RD_LOAD_TIMED_G("), 2)
                res = run([li(4, base)] + loads + [NOP] + RET, data_words(0x11112222, 0x33334444, 0x55556666))
                self.assertEqual([e for e in res["events"] if e.startswith("adel")], [adel])
        # Halfwords through a base at +2 are aligned: no fault, and each reads its own bytes.
        res = run([li(4, DATA + 2), mem("lhu", 8, 0, 4), mem("lh", 9, 4, 4), NOP] + RET,
                  data_words(0x11112222, 0x33334444, 0x55556666))
        self.assertEqual([e for e in res["events"] if e.startswith("adel")], [])
        self.assertEqual((res["r8"], res["r9"]), (0x1111, 0x3333))


if __name__ == "__main__":
    unittest.main()


VSYNC_CONFIG = """[load_accel.vsync_query]
func = "%08X"
counter_addr = "800A0000"
gpustat_ptr_addr = "800A0004"
timer1_ptr_addr = "800A0008"
timer1_cache_addr = "800A000C"
""" % BASE


@unittest.skipUnless(CC, "no C compiler")
class RuntimeHooks(unittest.TestCase):
    BODY = [imm("addiu", 2, 0, 0x77), imm("addiu", 3, 0, 1)] + RET

    def test_vsync_query_routine_asks_the_shortcut_first(self):
        res = run(self.BODY, config=VSYNC_CONFIG)
        # The shortcut completes the call before any of the routine runs.
        self.assertEqual(res["events"], ["vsync_try %08X" % BASE])
        self.assertEqual(res["r2"], 0x600D)
        self.assertEqual(res["r3"], 0)
        self.assertEqual(res["pc"], 0)

    def test_other_functions_and_no_configuration_have_no_hook(self):
        for config in (None, VSYNC_CONFIG.replace("%08X" % BASE, "80020000")):
            res = run(self.BODY, config=config)
            self.assertEqual(res["events"], [])
            self.assertEqual(res["r2"], 0x77)

    def test_memoised_function_reports_entry_and_return(self):
        data = data_words(0x11111111)
        prog = [imm("addiu", 4, 0, 5), li(8, DATA), jr(RA), mem("lw", 2, 0, 8)]
        res = run(prog, data, options=["--data-shard", "%08X,80020000" % BASE])
        self.assertEqual(res["events"][0], "ds_enter %08X 00000000" % BASE)
        # At the return the load in the delay slot has landed and the cycles are charged.
        self.assertRegex(res["events"][1], "^ds_ret 11111111 801FFF00 charged [1-9]")
        self.assertEqual(res["r2"], 0x11111111)
        self.assertEqual(res["ld_reg"], 0)

    def test_unlisted_function_is_not_memoised(self):
        res = run(self.BODY, options=["--data-shard", "80020000"])
        self.assertEqual(res["events"], [])

    def test_sprite_tag_functions_tag_the_packet_in_a0_on_entry(self):
        # The tag is made with a0 as the caller left it, before the body changes it.
        body = [imm("addiu", 4, 0, 0x99)] + RET
        listed = '[widescreen]\nsprite_tag_funcs = ["%08X"]\nsprite_anchor_addr = "800F0000"\n' % BASE
        for config, events in ((listed, ["sprite_tag 00000000"]),
                               (listed.replace("%08X" % BASE, "80020000"), []), (None, [])):
            res = run(body, config=config)
            self.assertEqual(res["events"], events)
            self.assertEqual(res["r4"], 0x99)

    def test_game_option_stores_take_the_option_stores_value(self):
        # sw at +0x10 and sb at +0x18 are listed; the sh between them is not.
        prog = [li(4, DATA), li(5, 0x8899AABB), mem("sw", 5, 0, 4), mem("sh", 5, 4, 4), mem("sb", 5, 7, 4),
                mem("lw", 6, 0, 4), mem("lw", 7, 4, 4), NOP]
        options = ('[[option]]\nname = "bgm"\naddr = "80010400"\nsize = 2\ninit_store_pc = "%08X"\n'
                   '[[option]]\nname = "voice"\naddr = "80010407"\nsize = 1\ninit_store_pc = "%08X"\n'
                   '[[option]]\nname = "never"\naddr = "80010500"\nsize = 1\n' % (BASE + 0x10, 0xA0010018))
        cases = (
            ({"game_options.toml": options}, (0x12345678, 0x7800AABB),
             ["option_store 80010400 8899AABB", "option_store 80010407 8899AABB"]),
            # A file the runtime would ignore (size 4) routes nothing, as does no file.
            ({"game_options.toml": options.replace("size = 1", "size = 4", 1)}, (0x8899AABB, 0xBB00AABB), []),
            ({}, (0x8899AABB, 0xBB00AABB), []),
        )
        for beside, memory, events in cases:
            res = run(prog, data_words(0, 0), config="", beside=beside)
            self.assertEqual((res["r6"], res["r7"]), memory, beside)
            self.assertEqual(res["events"], events, beside)

    def test_bad_data_shard_address_is_refused(self):
        with self.assertRaises(AssertionError):
            run(self.BODY, options=["--data-shard", "8002zz00"])


def mods_config(entries=(), sites=()):
    return "[ravedailer]\nmod_function_entry_funcs = [%s]\nmod_instruction_sites = [%s]\n" % (
        ", ".join('"%08X"' % a for a in entries), ", ".join('"%08X"' % a for a in sites))


@unittest.skipUnless(CC, "no C compiler")
class ModHooks(unittest.TestCase):
    BODY = [imm("addiu", 2, 0, 0x77), imm("addiu", 3, 2, 1)] + RET

    def test_a_listed_entry_asks_the_entry_hooks_then_the_replacements(self):
        config = mods_config(entries=[BASE])
        # The entry hook sees the call and lets the function run.
        res = run(self.BODY, config=config, env={"HARNESS_MODS": "entry"})
        self.assertEqual(res["events"], ["mod_entry %08X %08X" % (BASE, BASE)])
        self.assertEqual((res["r2"], res["r3"]), (0x77, 0x78))
        # The replacement takes the call: none of the body runs and the caller goes on (pc 0).
        res = run(self.BODY, config=config, env={"HARNESS_MODS": "entry,replace"})
        self.assertEqual(res["events"], ["mod_entry %08X %08X" % (BASE, BASE), "mod_replace %08X" % BASE])
        self.assertEqual((res["r2"], res["r3"], res["pc"]), (0x5E7, 0, 0))

    def test_no_hook_installed_or_no_site_listed_calls_nothing(self):
        for config, mods in ((mods_config(entries=[BASE], sites=[BASE + 4]), ""),
                             (mods_config(), "entry,replace,insn")):
            res = run(self.BODY, config=config, env={"HARNESS_MODS": mods} if mods else None)
            self.assertEqual(res["events"], [])
            self.assertEqual((res["r2"], res["r3"]), (0x77, 0x78))

    def test_a_listed_instruction_is_seen_before_it_runs(self):
        res = run(self.BODY, config=mods_config(sites=[BASE + 4]), env={"HARNESS_MODS": "insn"})
        self.assertEqual(res["events"], ["mod_insn %08X 24430001 r2=00000077" % (BASE + 4)])
        self.assertEqual(res["r3"], 0x78)

    def test_a_listed_load_uses_the_address_its_hook_gives(self):
        prog = [li(8, DATA), mem("lw", 2, 0, 8), NOP] + RET
        site = BASE + 8  # after the two words of li
        res = run(prog, data_words(0x11111111, 0x22222222), config=mods_config(sites=[site]),
                  env={"HARNESS_MODS": "insn"})
        self.assertEqual(res["events"], ["mod_insn %08X 8D020000 r2=00000000" % site,
                                         "mod_address %08X 8D020000 %08X" % (site, DATA)])
        self.assertEqual(res["r2"], 0x22222222)

    def test_an_override_takes_a_compiled_call(self):
        prog = [jal(0x80020000), NOP, imm("addiu", 3, 2, 1)] + RET
        res = run(prog, env={"HARNESS_MODS": "override"})
        self.assertEqual(res["events"], ["override 00020000"])
        self.assertEqual(res["r3"], 0x5E8)
        res = run(prog)
        self.assertEqual(res["events"], ["call 80020000 %08X" % (BASE + 8)])

    def test_a_site_that_is_no_instruction_start_is_refused_by_address(self):
        for config, named in ((mods_config(sites=[BASE + 2]), "0x%08X" % (BASE + 2)),
                              (mods_config(entries=[BASE + 4]), "0x%08X" % (BASE + 4)),
                              ('[widescreen.cull]\nslti_sites = ["80017000"]\n', "0x80017000")):
            err = io.StringIO()
            with contextlib.redirect_stderr(err), self.assertRaises(AssertionError):
                run(self.BODY, config=config)
            self.assertIn(named, err.getvalue())
            self.assertIn("is not a", err.getvalue())

    def test_an_overlay_leaves_the_sites_of_other_code_and_checks_its_own(self):
        # One game.toml lists the executable's sites and the overlay's: generating the overlay,
        # a site outside its bytes is the other code's; one inside it must still be right.
        outside = mods_config(entries=[0x80020000], sites=[0x80020008]) + '[widescreen.cull]\nslti_sites = ["80017000"]\n'
        res = run(self.BODY, config=outside, options=["--overlay"])
        self.assertEqual(res["events"], [])
        err = io.StringIO()
        with contextlib.redirect_stderr(err), self.assertRaises(AssertionError):
            run(self.BODY, config=mods_config(entries=[0x80020000, BASE + 4]), options=["--overlay"])
        self.assertIn("0x%08X is not a function entry" % (BASE + 4), err.getvalue())


@unittest.skipUnless(CC, "no C compiler")
class WidescreenSites(unittest.TestCase):
    def test_a_listed_cull_test_takes_the_widened_decision(self):
        prog = [imm("addiu", 4, 0, 330), imm("slti", 2, 4, 320), imm("slti", 3, 4, 320)] + RET
        res = run(prog, config='[widescreen.cull]\nslti_sites = ["%08X"]\n' % (BASE + 4))
        # Only the listed one asks, with the console's answer (0), which the decision turns over.
        self.assertEqual(res["events"], ["ws_slti %08X 28820140 0000014A 0" % (BASE + 4)])
        self.assertEqual((res["r2"], res["r3"]), (1, 0))

    def test_a_listed_branch_takes_the_widened_decision(self):
        # v0 = -1; bltz v0 skips the addiu unless the decision says otherwise.
        prog = [imm("addiu", 2, 0, -1), regimm("bltz", 2, 2), NOP, imm("addiu", 3, 0, 5)] + RET
        res = run(prog, config='[widescreen.cull]\nbltz_sites = ["%08X"]\n' % (BASE + 4))
        self.assertEqual(res["events"], ["ws_bltz %08X 04400002 FFFFFFFF" % (BASE + 4)])
        self.assertEqual(res["r3"], 5)
        self.assertEqual(run(prog)["r3"], 0)

    def test_a_background_streaming_site_widens_its_result(self):
        # The column count and the packet-cap compare of a column loop, listed as streaming sites.
        prog = [imm("addiu", 4, 0, 21), imm("slti", 2, 4, 24)] + RET
        res = run(prog, config='[widescreen.bg2d]\ncount_site = "%08X"\ncap_site = "%08X"\n' % (BASE, BASE + 4))
        self.assertEqual(res["events"], ["ws_addi %08X 24040015 00000015" % BASE,
                                         "ws_slti %08X 28820018 0000001D 0" % (BASE + 4)])
        self.assertEqual((res["r4"], res["r2"]), (29, 1))

    def test_a_background_streaming_site_of_a_kind_it_cannot_widen_is_refused_by_address(self):
        prog = [imm("addiu", 4, 0, 21), alu("addu", 2, 4, 4)] + RET
        for key, at, kind in (("count_site", BASE + 4, "addu"), ("cap_site", BASE, "addiu"),
                              ("startx_site", 0x80017000, "is not an instruction")):
            err = io.StringIO()
            with contextlib.redirect_stderr(err), self.assertRaises(AssertionError):
                run(prog, config='[widescreen.bg2d]\n%s = "%08X"\n' % (key, at))
            self.assertIn("0x%08X" % at, err.getvalue())
            self.assertIn(kind, err.getvalue())


@unittest.skipUnless(CC, "no C compiler")
class StepBoundary(unittest.TestCase):
    def test_each_block_start_reaches_the_boundary_while_a_model_owns_it(self):
        # Three passes of a loop: the entry and each pass's head are block starts.
        prog = [imm("addiu", 8, 0, 3), imm("addiu", 8, 8, -1), branch("bne", 8, 0, -2), NOP] + RET
        res = run(prog, env={"HARNESS_BOUNDARY": "1"})
        boundaries = [e for e in res["events"] if e.startswith("boundary")]
        self.assertEqual(boundaries[0], "boundary %08X" % BASE)
        self.assertEqual(boundaries.count("boundary %08X" % (BASE + 4)), 3)
        self.assertEqual(res["r8"], 0)
        self.assertEqual([e for e in run(prog)["events"] if e.startswith("boundary")], [])


@unittest.skipUnless(CC, "no C compiler")
class BlockGates(unittest.TestCase):
    # t0 = 3; loop: t0 -= 1 while t0 != 0; return.
    LOOP = [imm("addiu", 8, 0, 3), imm("addiu", 8, 8, -1), branch("bne", 8, 0, -2), NOP] + RET

    def test_every_block_start_asks_the_gate_then_lockstep(self):
        res = run(self.LOOP, env={"HARNESS_GATES": "1"})
        loop = ["gate %08X 3 0" % (BASE + 4), "leader %08X" % (BASE + 4)]
        self.assertEqual(res["events"],
                         ["fenter %08X 1" % BASE, "gate %08X 1 0" % BASE, "leader %08X" % BASE] + loop * 3 +
                         ["gate %08X 2 0" % (BASE + 16), "leader %08X" % (BASE + 16),
                          "fexit %08X 80000F00 1" % BASE])
        self.assertEqual(res["r8"], 0)

    def test_gates_opened_at_a_call_out_are_asked_from_the_next_block(self):
        # A leader that found them shut need not look again until something calls out.
        res = run(self.LOOP, env={"HARNESS_AT_POLL": "gates"})
        loop = ["gate %08X 3 0" % (BASE + 4), "leader %08X" % (BASE + 4)]
        self.assertEqual(res["events"], loop * 2 + ["gate %08X 2 0" % (BASE + 16), "leader %08X" % (BASE + 16)])
        self.assertEqual(res["r8"], 0)

    def test_a_loop_that_keeps_what_it_found_asks_the_gates_opened_at_a_call_out(self):
        # A pass long enough to keep its fetch and credit from pass to pass tests them with the
        # gates in one test at its head: the gates opened at the first poll are still asked.
        long_loop = [imm("addiu", 8, 0, 3), imm("addiu", 8, 8, -1)] + [imm("ori", 9, 9, 1 << k) for k in range(5)] + \
            [branch("bne", 8, 0, -7), NOP] + RET
        res = run(long_loop, env={"HARNESS_AT_POLL": "gates"})
        loop = ["gate %08X 8 0" % (BASE + 4), "leader %08X" % (BASE + 4)]
        self.assertEqual(res["events"], loop * 2 + ["gate %08X 2 0" % (BASE + 36), "leader %08X" % (BASE + 36)])
        self.assertEqual((res["r8"], res["r9"]), (0, 31))

    def test_flags_off_or_calls_left_out_make_no_calls(self):
        self.assertEqual(run(self.LOOP)["events"], [])
        self.assertEqual(run(self.LOOP, options=["--no-gate-calls"], env={"HARNESS_GATES": "1"})["events"], [])


def generated_source(words, options=()):
    """The C the generator writes for a program, all units together."""
    code = asm.flatten(words)
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "p.exe")
        with open(exe, "wb") as f:
            f.write(asm.psx_exe(code + [NOP] * (256 - len(code)), entry=BASE))
        with contextlib.redirect_stdout(io.StringIO()):
            rc = cli.main(["generate", exe, "--out", os.path.join(tmp, "cache"), "--game-id", "t", "--no-build",
                           "--include", REPO] + list(options))
        if rc != 0:
            raise AssertionError("generator failed: %d" % rc)
        texts = []
        for path in sorted(glob.glob(os.path.join(tmp, "cache", "t", "gcc", "*", "*", "src", "*", "rd_*.c"))):
            with open(path) as f:
                texts.append(f.read())
        return "\n".join(texts)


@unittest.skipUnless(CC, "no C compiler")
class Pieces(unittest.TestCase):
    """Functions cut into pieces of two words, so that nearly every transfer and fall-through
    crosses from one piece to another, give the hand-worked results of the whole function:
    registers, pending loads, cycles and credits, polls, calls and block gates."""

    CUT = ["--piece-insns", "2"]
    LOOP = [imm("addiu", 8, 0, 3), imm("addiu", 8, 8, -1), branch("bne", 8, 0, -2), NOP] + RET

    def test_programs_cut_small_give_the_whole_functions_results(self):
        switch, table = asm.switch_program(1, DATA)
        cases = [
            ("backward loop polls each time",
             [imm("addiu", 8, 0, 5), imm("addiu", 2, 2, 3), imm("addiu", 8, 8, -1), branch("bgtz", 8, 0, -3),
              NOP] + RET, b"", {}, {"r2": 15, "polls": 4, "pc": 0}),
            ("a load's credit runs on across pieces",
             [li(4, DATA), mem("lw", 8, 0, 4), imm("addiu", 9, 0, 1), imm("addiu", 10, 0, 2),
              imm("addiu", 11, 0, 3)] + RET, data_words(0x1234), {},
             {"r8": 0x1234, "cycles": 11, "credit_sel": 8, "last_target": 32, "timing_target": 32,
              "timing_credit": 5}),
            ("the instruction after a load sees the old value",
             [li(4, DATA), imm("addiu", 5, 0, 5), mem("lw", 5, 0, 4), alu("addu", 6, 5, 0), alu("addu", 7, 5, 0)]
             + RET, data_words(0x11111111), {}, {"r5": 0x11111111, "r6": 5, "r7": 0x11111111}),
            ("a load in the return's delay slot is handed over",
             [li(4, DATA), imm("addiu", 5, 0, 9), jr(RA), mem("lw", 5, 4, 4)], data_words(0x11111111, 0x22222222),
             {}, {"r5": 9, "ld_reg": 5, "ld_val": 0x22222222, "pc": 0}),
            ("jump table", switch, data_words(*table), {}, {"r2": 11, "pc": 0}),
            ("a call continues after it",
             [alu("addu", 16, RA, 0), jal(0x80020000), imm("addiu", 9, 0, 7), alu("addu", 10, 2, 0),
              alu("addu", 17, RA, 0), alu("addu", RA, 16, 0)] + RET, b"", {},
             {"r9": 7, "r10": 0x100, "r17": 0x8001000C, "pc": 0}),
            ("syscall resumed", [syscall(5), imm("addiu", 9, 0, 1)] + RET, b"", {}, {"r9": 1, "pc": 0}),
        ]
        for name, words, data, env, want in cases:
            with self.subTest(name):
                res = run(words, data, options=self.CUT, env=env)
                self.assertEqual({k: res[k] for k in want}, want)

    def test_block_gates_and_function_lockstep_see_the_same_events(self):
        res = run(self.LOOP, options=self.CUT, env={"HARNESS_GATES": "1"})
        loop = ["gate %08X 3 0" % (BASE + 4), "leader %08X" % (BASE + 4)]
        self.assertEqual(res["events"],
                         ["fenter %08X 1" % BASE, "gate %08X 1 0" % BASE, "leader %08X" % BASE] + loop * 3 +
                         ["gate %08X 2 0" % (BASE + 16), "leader %08X" % (BASE + 16),
                          "fexit %08X 80000F00 1" % BASE])

    def test_only_functions_past_the_size_are_cut(self):
        self.assertIn("rd_fp_%08X_1(" % BASE, generated_source(self.LOOP, self.CUT))
        self.assertNotIn("rd_fp_", generated_source(self.LOOP))
        self.assertNotIn("rd_fp_", generated_source(self.LOOP, ["--piece-insns", "0"]))

    def test_a_cut_falls_outside_the_loop_inside_another(self):
        # Cut at 8 words, the function must be cut inside its outer loop (words 1-28); the inner
        # loop (words 8-19) is longer than a piece, and a cut inside it would hand over twice on
        # each of its passes, so the cut goes to its head.
        words = ([imm("addiu", 8, 0, 2)] + [imm("addiu", 2, 2, 1)] * 6 + [imm("addiu", 9, 0, 3)] +
                 [imm("addiu", 3, 3, 1)] * 10 + [imm("addiu", 9, 9, -1), branch("bne", 9, 0, -12), NOP] +
                 [imm("addiu", 4, 4, 1)] * 6 + [imm("addiu", 8, 8, -1), branch("bne", 8, 0, -28), NOP] + RET)
        options = ["--piece-insns", "8"]
        bounds = [int(b, 16) for b in re.findall(r"if \(a_ < (0x[0-9A-F]{8})u\) rd_fp_", generated_source(words, options))]
        self.assertTrue(bounds)
        self.assertEqual([b for b in bounds if BASE + 4 * 8 < b <= BASE + 4 * 19], [])
        self.assertIn(BASE + 4 * 8, bounds)
        res = run(words, options=options)
        self.assertEqual((res["r2"], res["r3"], res["r4"]), (12, 60, 12))

    def test_a_negative_size_is_refused(self):
        with contextlib.redirect_stderr(io.StringIO()) as err:
            self.assertEqual(cli.main(["generate", "nothing.exe", "--out", "x", "--piece-insns", "-1",
                                       "--include", REPO]), 2)
        self.assertIn("--piece-insns", err.getvalue())


class StoreRuns(unittest.TestCase):
    """Which stores share one test of what does not depend on each (RD_STORE_GROUP): the
    register, the bytes they can write and the cycles to the last, worked out by hand, and
    how many stores take the shared answer."""

    # After the entry's first instruction, where no load the caller left in flight can land.
    LEAD = [imm("addiu", 2, 0, 1)]

    def test_runs_are_the_stores_through_one_unchanged_base_within_128_bytes(self):
        sp = 29
        cases = [
            ("a prologue", [imm("addiu", sp, sp, -32), mem("sw", RA, 28, sp), mem("sw", 16, 24, sp),
                            mem("sw", 17, 20, sp)], ["RD_STORE_GROUP(g29, 0x00000014u, 0x0000001Fu, 2u);"], 3),
            ("bytes 127 apart", [mem("sb", 8, -64, 4), mem("sb", 8, 63, 4)],
             ["RD_STORE_GROUP(g4, 0xFFFFFFC0u, 0x0000003Fu, 1u);"], 2),
            ("bytes 128 apart", [mem("sb", 8, -64, 4), mem("sb", 8, 64, 4)], [], 0),
            ("widths", [mem("sh", 8, 2, 4), mem("sw", 8, 8, 4), mem("sb", 8, 0, 4)],
             ["RD_STORE_GROUP(g4, 0x00000000u, 0x0000000Bu, 2u);"], 3),
            ("ALU work between", [mem("sw", 8, 0, 4), imm("addiu", 9, 9, 1), alu("xor", 10, 9, 8), mem("sw", 9, 8, 4)],
             ["RD_STORE_GROUP(g4, 0x00000000u, 0x0000000Bu, 3u);"], 2),
            ("the base moves", [mem("sw", 8, 0, 4), imm("addiu", 4, 4, 4), mem("sw", 8, 0, 4)], [], 0),
            ("two bases", [mem("sw", 8, 0, 4), mem("sw", 8, 0, 5)], [], 0),
            ("a load between", [mem("sw", 8, 0, 4), mem("lw", 9, 16, 4), mem("sw", 8, 8, 4)], [], 0),
            ("a multiply between", [mem("sw", 8, 0, 4), muldiv("mult", 8, 8), mem("sw", 8, 8, 4)], [], 0),
            ("a branch between", [mem("sw", 8, 0, 4), branch("beq", 0, 0, 1), NOP, mem("sw", 8, 8, 4)], [], 0),
            ("the base loaded just before", [mem("lw", 4, 0, 5), mem("sw", 8, 0, 4), mem("sw", 8, 4, 4)], [], 0),
            ("three runs", [mem("sw", 8, 0, 4), mem("sw", 8, 4, 4), mem("sw", 8, 0, 5), mem("sw", 8, 4, 5),
                            mem("sw", 8, 0, 6), mem("sw", 8, 4, 6)],
             ["RD_STORE_GROUP(g%d, 0x00000000u, 0x00000007u, 1u);" % r for r in (4, 5, 6)], 6),
        ]
        cases = [(name, self.LEAD + words, runs, sharing) for name, words, runs, sharing in cases]
        # A store at the entry tests itself: a load the caller left in flight may land in its base.
        cases.append(("at the entry", [mem("sw", 8, 0, 4), mem("sw", 8, 4, 4), mem("sw", 8, 8, 4)],
                      ["RD_STORE_GROUP(g4, 0x00000004u, 0x0000000Bu, 1u);"], 2))
        for name, words, runs, sharing in cases:
            with self.subTest(name):
                text = generated_source(words + RET)
                self.assertEqual(re.findall(r"RD_STORE_GROUP\(.*\);", text), runs)
                self.assertEqual(len(re.findall(r"RD_STORE_WGO?\(", text)), sharing)

    def test_a_store_leaves_its_count_to_the_next_of_its_run_only_across_steps_that_cannot_read_it(self):
        """(owed before, owes its own) of each store of the run, in order; and what each
        alignment trap pays before it leaves."""
        cases = [
            # One line, one folded run: the first two owe, the last pays for all three.
            ("one straight run", [mem("sw", 8, 0, 4), mem("sw", 8, 4, 4), mem("sw", 8, 8, 4)],
             [(0, 1), (1, 1), (2, 0)], [1, 2]),
            # A folded run's charge stands between the first two (its miss fills a line), a
            # fetch between the last two: each store pays its own.
            ("a charge and a fetch between", [mem("sw", 8, 0, 4), imm("addiu", 9, 9, 1), mem("sw", 8, 4, 4),
                                              mem("sw", 8, 8, 4)], [(0, 0), (0, 0), (0, 0)], []),
        ]
        for name, words, stores, traps in cases:
            with self.subTest(name):
                text = generated_source(self.LEAD + words + RET)
                got = []
                for ln in text.split("\n"):
                    m = re.search(r"RD_STORE_WGO\((\d+)u, (\d), ", ln)
                    if m:
                        got.append((int(m.group(1)), int(m.group(2))))
                    elif "RD_STORE_WG(" in ln:
                        got.append((0, 0))
                self.assertEqual(got, stores)
                self.assertEqual([int(n) for n in re.findall(r"\{ RD_STORE_OWED\((\d+)u\); RD_ADEL_AT", text)], traps)


class LoadRuns(unittest.TestCase):
    """Which word and halfword loads share one test of RAM and of what blocks plain loads
    (RD_LOAD_GROUP), with the bytes they read worked out by hand; and that a run whose end lies
    past RAM loads that word through the bus."""

    LEAD = StoreRuns.LEAD

    def test_runs_are_the_loads_through_one_unchanged_base_within_128_bytes(self):
        sp = 29
        cases = [
            ("an epilogue", [mem("lw", RA, 28, sp), mem("lw", 17, 24, sp), mem("lw", 16, 20, sp)],
             ["RD_LOAD_GROUP(g29, 0x00000014u, 0x0000001Fu, 3u);"], 3),
            ("halfwords 127 bytes apart", [mem("lh", 8, -64, 4), mem("lhu", 9, 62, 4)],
             ["RD_LOAD_GROUP(g4, 0xFFFFFFC0u, 0x0000003Fu, 1u);"], 2),
            ("words 128 bytes apart", [mem("lw", 8, -64, 4), mem("lw", 9, 61, 4)], [], 0),
            ("ALU work between", [mem("lw", 8, 0, 4), imm("addiu", 9, 9, 1), mem("lw", 10, 8, 4)],
             ["RD_LOAD_GROUP(g4, 0x00000000u, 0x0000000Bu, 3u);"], 2),
            ("the base moves", [mem("lw", 8, 0, 4), imm("addiu", 4, 4, 4), mem("lw", 9, 0, 4)], [], 0),
            ("a load into the base", [mem("lw", 8, 0, 4), mem("lw", 4, 4, 4), mem("lw", 9, 8, 4)], [], 0),
            ("a store between", [mem("lw", 8, 0, 4), mem("sw", 9, 16, 4), mem("lw", 10, 8, 4)], [], 0),
            ("byte loads", [mem("lbu", 8, 0, 4), mem("lb", 9, 1, 4)], [], 0),
            # Alignment is the base's alone only where each offset is a multiple of its width.
            ("a word at an odd halfword", [mem("lw", 8, 0, 4), mem("lw", 9, 6, 4)], [], 0),
            ("a halfword at an odd byte", [mem("lhu", 8, 3, 4), mem("lh", 9, 4, 4)], [], 0),
            ("halfwords after a word", [mem("lw", 8, 8, 4), mem("lh", 9, 2, 4), mem("lhu", 10, 6, 4)],
             ["RD_LOAD_GROUP(g4, 0x00000002u, 0x0000000Bu, 3u);"], 3),
            ("the base loaded just before", [mem("lw", 4, 0, 5), mem("lw", 8, 0, 4), mem("lw", 9, 4, 4)], [], 0),
        ]
        for name, words, runs, sharing in cases:
            with self.subTest(name):
                text = generated_source(self.LEAD + words + RET)
                self.assertEqual(re.findall(r"RD_LOAD_GROUP\(.*\);", text), runs)
                self.assertEqual(text.count("RD_LOAD_TIMED_G("), sharing)

    def test_loads_of_a_run_each_after_the_one_before_charge_as_one_chain(self):
        """From the run's second load on, CHAIN_MIN or more in a row become one chain: their
        count, extra cycles (5 each after a load of another register), the last one's slot and
        target."""
        sp = 29
        restore = [mem("lw", r, 4 * k, sp) for k, r in enumerate((16, 17, 18, 19, 20))]
        cases = [
            ("five loads", restore, ["RD_LOAD_CHAIN(4u, 20u, 19u, 20u);"]),
            ("three loads", restore[:3], []),
            ("a byte load among them", restore[:2] + [mem("lbu", 21, 40, sp)] + restore[2:], []),
            ("ALU work among them", restore[:2] + [imm("addiu", 9, 9, 1)] + restore[2:], []),
            ("one register twice", restore[:2] + [mem("lw", 17, 60, sp)] + restore[2:], ["RD_LOAD_CHAIN(3u, 15u, 19u, 20u);"]),
        ]
        for name, words, chains in cases:
            with self.subTest(name):
                text = generated_source(self.LEAD + words + RET)
                self.assertEqual(re.findall(r"RD_LOAD_CHAIN\(.*\);", text), chains)

    @unittest.skipUnless(CC, "no C compiler")
    def test_a_run_reaching_past_ram_reads_that_word_through_the_bus(self):
        # The base's last RAM word, then the first word past the 8 MiB window, in one cache line
        # (a fill between would have each load test itself).
        words = [li(4, 0x807FFFFC), mem("lw", 8, 0, 4), mem("lw", 9, 4, 4), NOP] + RET
        self.assertEqual(generated_source(words).count("RD_LOAD_TIMED_G("), 2)
        res = run(words)
        self.assertEqual(res["slow_loads"], 1)
        self.assertEqual(res["io_reads"], 1)


class MultiplyWaits(unittest.TestCase):
    """Which reads of a multiply's result work their wait out from what the multiply kept
    (RD_MULDIV_STALL_K): those in the multiply's straight stretch with nothing between that
    may call out unnoticed."""

    def test_the_read_in_the_multiplys_stretch(self):
        cases = [
            ("next to it", [muldiv("mult", 4, 5), mf("mflo", 2)], 1),
            ("ALU work, loads and stores between",
             [muldiv("mult", 4, 5), alu("addu", 8, 4, 5), mem("lw", 9, 0, 6), mem("sh", 8, 2, 6), mem("lhu", 10, 4, 6),
              mem("sb", 8, 0, 6), mf("mfhi", 2)], 1),
            ("a divide", [muldiv("divu", 4, 5), NOP, mf("mflo", 2)], 1),
            # A byte load calls out only through the slow block; the merging loads and stores
            # call out themselves.
            ("a byte load between", [muldiv("mult", 4, 5), mem("lbu", 9, 0, 6), NOP, mf("mflo", 2)], 1),
            ("a merging load between", [muldiv("mult", 4, 5), mem("lwl", 9, 3, 6), NOP, mf("mflo", 2)], 0),
            ("a merging store between", [muldiv("mult", 4, 5), mem("swr", 9, 0, 6), mf("mflo", 2)], 0),
            ("a syscall between", [muldiv("mult", 4, 5), syscall(), mf("mflo", 2)], 0),
            ("a branch between", [muldiv("mult", 4, 5), branch("beq", 4, 0, 1), NOP, mf("mflo", 2)], 0),
            # The first read ends the stretch: the second waits as the runtime says.
            ("two reads", [muldiv("mult", 4, 5), mf("mflo", 2), mf("mfhi", 3)], 1),
            ("a read with no multiply before it", [mf("mflo", 2)], 0),
        ]
        for name, words, kept in cases:
            with self.subTest(name):
                text = generated_source([imm("addiu", 7, 0, 1)] + words + RET)
                self.assertEqual(text.count("RD_MULDIV_STALL_K();"), kept)
                self.assertEqual(text.count("RD_MULDIV_SET_K("), kept)


    def test_a_later_read_in_the_stretch_finds_the_result_due(self):
        cases = [
            ("two reads", [muldiv("mult", 4, 5), mf("mflo", 2), mf("mfhi", 3)], 1),
            ("three reads with work between", [muldiv("mult", 4, 5), mf("mflo", 2), alu("addu", 8, 2, 5),
                                               mem("lw", 9, 0, 6), mf("mfhi", 3), mf("mflo", 10)], 2),
            # A new multiply opens a stretch of its own.
            ("a multiply between", [muldiv("mult", 4, 5), mf("mflo", 2), muldiv("div", 4, 5), mf("mfhi", 3)], 0),
            ("a syscall between", [muldiv("mult", 4, 5), mf("mflo", 2), syscall(), mf("mfhi", 3)], 0),
            ("a branch between", [muldiv("mult", 4, 5), mf("mflo", 2), branch("beq", 4, 0, 1), NOP, mf("mfhi", 3)], 0),
            # A first read that waits as the runtime says tells the later ones it has waited.
            ("the first read waits as the runtime says", [muldiv("mult", 4, 5), syscall(), mf("mflo", 2),
                                                          mf("mfhi", 3)], 1),
            ("a read with no multiply before it", [mf("mflo", 2), mf("mfhi", 3)], 1),
        ]
        for name, words, again in cases:
            with self.subTest(name):
                text = generated_source([imm("addiu", 7, 0, 1)] + words + RET)
                self.assertEqual(text.count("RD_MULDIV_READ_AGAIN();"), again)
                told = text.count("RD_MULDIV_STALL(); mq_ = 1u;")
                self.assertEqual(told, 1 if again and "RD_MULDIV_STALL_K();" not in text else 0)


@unittest.skipUnless(CC, "no C compiler")
class Companion(unittest.TestCase):
    """A generation compiles the shard alone and keeps the tracked copies' sources; the
    companion command (or --tracked now) compiles them beside the shard, and a generation
    that replaces the sources removes a companion built from the old ones."""

    def generate(self, tmp, *options):
        exe = os.path.join(tmp, "p.exe")
        with open(exe, "wb") as f:
            f.write(asm.psx_exe([imm("addiu", 2, 2, 1), jr(RA), NOP]))
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            rc = cli.main(["generate", exe, "--out", os.path.join(tmp, "cache"), "--game-id", "t", "--include", REPO]
                          + list(options))
        self.assertEqual(rc, 0, out.getvalue())
        shards = [p for p in glob.glob(os.path.join(tmp, "cache", "t", "gcc", "*", "*", "*.so"))
                  if not p.endswith(cli.COMPANION_SUFFIX)]
        self.assertEqual(len(shards), 1)
        return shards[0]

    def companion(self, *argv):
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            rc = cli.main(["companion"] + list(argv))
        return rc, out.getvalue() + err.getvalue()

    def symbols(self, lib):
        text = subprocess.run(["nm", "-D", "--defined-only", lib], check=True, stdout=subprocess.PIPE).stdout.decode()
        return {ln.split()[-1] for ln in text.splitlines() if ln.strip()}

    def test_a_generation_of_the_same_stem_during_a_companion_build_leaves_it_whole(self):
        # An overlay compile of the same program while precise geometry's companion compiles
        # replaces the shard's source folder; the companion builds from what it read first.
        with tempfile.TemporaryDirectory() as tmp:
            shard = self.generate(tmp)
            real = cli.build.build_shared
            pending = [True]

            def regenerate_first(*args, **kwargs):
                if pending[0]:
                    pending[0] = False
                    cli.build.build_shared = real
                    self.assertEqual(self.generate(tmp), shard)
                return real(*args, **kwargs)

            cli.build.build_shared = regenerate_first
            try:
                rc, text = self.companion(shard, "--include", REPO)
            finally:
                cli.build.build_shared = real
            self.assertEqual(rc, 0, text)
            self.assertIn("rd_pgxp_80010000", self.symbols(cli.companion_path(shard)))

    def test_the_shard_alone_then_its_companion_on_demand(self):
        with tempfile.TemporaryDirectory() as tmp:
            shard = self.generate(tmp)
            companion = cli.companion_path(shard)
            self.assertFalse(os.path.exists(companion))
            own = self.symbols(shard)
            self.assertIn("func_80010000", own)
            self.assertIn("rd_tk_80010000", own)
            self.assertIn("overlay_tracked_id", own)
            self.assertNotIn("rd_pgxp_80010000", own)
            rc, text = self.companion(shard, "--include", REPO)
            self.assertEqual(rc, 0, text)
            self.assertIn("companion %s: 1 units" % companion, text)
            theirs = self.symbols(companion)
            self.assertTrue({"rd_pgxp_80010000", "overlay_tracked_id", "overlay_companion_init"} <= theirs, theirs)
            self.assertNotIn("func_80010000", theirs)
            self.assertNotIn("overlay_init", theirs)
            # No work folder is left beside the sources.
            self.assertEqual(glob.glob(os.path.join(os.path.dirname(shard), "src", ".companion-*")), [])
            self.assertEqual(glob.glob(os.path.join(os.path.dirname(shard), "src", "*", ".companion-*")), [])
            # The same program generated again replaces the sources: the old companion goes.
            self.assertEqual(self.generate(tmp), shard)
            self.assertFalse(os.path.exists(companion))
            self.assertEqual(self.generate(tmp, "--tracked", "now"), shard)
            self.assertTrue(os.path.exists(companion))

    def test_tcc_builds_the_tracked_copies_when_one_is_at_hand_else_gcc(self):
        # GCC names itself in every object it writes (".comment"); tcc writes no such section.
        tcc, gcc = shutil.which("tcc"), shutil.which("gcc")
        cases = [
            # what, companion options (None: --tracked now), tcc found, built by gcc
            ("the command", [], True, False),
            ("--tracked now", None, True, False),
            ("--compiler gcc", ["--compiler", "gcc"], True, True),
            ("--cc gcc", ["--cc", gcc], True, True),
            ("no tcc at hand", [], False, True),
            ("no tcc at hand, --tracked now", None, False, True),
        ]
        for what, options, found, by_gcc in cases:
            if (found and not tcc) or (by_gcc and not gcc):
                continue
            none = mock.patch.object(cli.build, "find_tcc", return_value=None)
            with self.subTest(what), tempfile.TemporaryDirectory() as tmp, \
                    (contextlib.nullcontext() if found else none):
                if options is None:
                    shard = self.generate(tmp, "--tracked", "now")
                else:
                    shard = self.generate(tmp)
                    rc, text = self.companion(shard, "--include", REPO, *options)
                    self.assertEqual(rc, 0, text)
                    self.assertEqual("with %s\n" % tcc in text, not by_gcc, text)
                with open(cli.companion_path(shard), "rb") as f:
                    self.assertEqual(b"GCC: (" in f.read(), by_gcc)
                self.assertIn("rd_pgxp_80010000", self.symbols(cli.companion_path(shard)))

    def test_what_is_no_shard_with_sources_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            shard = self.generate(tmp, "--tracked", "now")
            lone = os.path.join(tmp, "80010000_00000000.so")
            shutil.copy(shard, lone)
            cases = [(cli.companion_path(shard), "not a shard library"),
                     (os.path.join(tmp, "notes.txt"), "not a shard library"),
                     (lone, "no sources of 80010000_00000000.so")]
            for path, text in cases:
                with self.subTest(path=path):
                    rc, out = self.companion(path, "--include", REPO)
                    self.assertEqual(rc, 2)
                    self.assertIn(text, out)
