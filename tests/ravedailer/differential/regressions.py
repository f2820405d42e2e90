"""Fixed programs: the differences the random check found, each cut down to its few
instructions, with what the console leaves in the registers it names, worked out by hand.

Every program starts with the same data words (DATA) and registers (REGS); the expectations
name registers the program's own instructions decide."""

import guestgen as g
from guestgen import Ins, RA, SP

# Data words: word k at data + 4k, data = r28 - 128.
DATA = [0x0BADF00D] * g.DATA_WORDS
DATA[2] = 0xA1B2C3D4
REGS = [0] * 32
REGS[3] = 0xFFFFFFF9
REGS[4] = 0x00000004
REGS[20] = 0x00003920
REGS[23] = 0x822D08C1
RETURN = 0x80000F00  # where the test's harness has the program return


def _prologue():
    return [Ins("addiu", rt=SP, rs=SP, imm=-g.FRAME, fixed=True), Ins("sw", rt=RA, rs=SP, imm=g.FRAME - 4, fixed=True)]


def _epilogue():
    return [Ins("lw", rt=RA, rs=SP, imm=g.FRAME - 4, fixed=True), Ins("nop", fixed=True),
            (Ins("jr", rs=RA, fixed=True), Ins("addiu", rt=SP, rs=SP, imm=g.FRAME, fixed=True))]


def _returns_at_once():
    return [(Ins("jr", rs=RA, fixed=True), Ins("nop"))]


def _smc(reg, target, replacement):
    """lui/ori/sw of a store that writes replacement over the instruction at label target."""
    lui = Ins("lui", rt=reg, fixed=True)
    ori = Ins("ori", rt=reg, rs=reg, fixed=True)
    sw = Ins("sw", rt=reg, rs=g.CODE_BASE_REG, fixed=True)
    for i in (lui, ori, sw):
        i.smc = target
    lui.imm = ori.imm = replacement.encode(0, {})
    return [lui, ori, sw]


def _lwl_slot():
    # data + 9: the aligned word 2 (0xA1B2C3D4) with n = 1, so LWL leaves w << 16 and the low
    # half of the old 0xFFFFFFF9.
    return Ins("lwl", rt=3, rs=g.DATA_BASE_REG, imm=9 - g.DATA_BIAS)


LWL_MERGED = 0xC3D4FFF9


def _in_branch_slot(smc, target):
    """The store of a store into code in the delay slot of a branch always taken to target."""
    lui, ori, sw = smc
    return [lui, ori, (Ins("beq", rs=0, rt=0, label=target), sw)]


class Regression:
    def __init__(self, name, functions, expect, regs=None):
        self.name, self.functions, self.expect = name, functions, expect
        self.regs = regs or REGS

    def program(self):
        return g.Program(self.name, "regression", self.functions, DATA, self.regs)


def _with(**values):
    regs = list(REGS)
    for k, v in values.items():
        regs[int(k[1:])] = v
    return regs


REGRESSIONS = [
    # A load in the delay slot of a branch-and-link not taken: the loaded word lands.
    Regression("bal_not_taken_slot_load", [
        ("main", _prologue() + [(Ins("bgezal", rs=9, label="sub_0"), _lwl_slot())] + _epilogue()),
        ("sub_0", _returns_at_once())], {3: LWL_MERGED}, _with(r9=0x8C313277)),
    # The same taken, into a subroutine that returns at once.
    Regression("bal_taken_slot_load", [
        ("main", _prologue() + [(Ins("bltzal", rs=9, label="sub_0"), _lwl_slot())] + _epilogue()),
        ("sub_0", _returns_at_once())], {3: LWL_MERGED}, _with(r9=0x8C313277)),
    # A subroutine rewrites code of its caller that has run: the caller goes on interpreted,
    # and its branch-and-link into compiled code comes back to it.
    Regression("bal_into_compiled_code_from_interpreted_caller", [
        ("main", _prologue() + ["t_0", Ins("sllv", rd=19, rt=20, rs=23), (Ins("jal", label="sub_0"), Ins("nop")),
                                (Ins("bgezal", rs=19, label="sub_1"), Ins("nop"))] + _epilogue()),
        ("sub_0", _smc(25, "t_0", Ins("addiu", rt=19, rs=0, imm=1)) + _returns_at_once()),
        ("sub_1", _returns_at_once())], {19: 0x7240, 31: RETURN}),
    # A store rewrites an instruction ahead of it in the running function.
    Regression("store_rewrites_code_ahead", [
        ("main", _prologue() + _smc(4, "t_0", Ins("addiu", rt=5, rs=0, imm=7)) +
         [Ins("nop"), Ins("nop"), "t_0", Ins("addu", rd=5, rs=0, rt=0)] + _epilogue())], {5: 7}),
    # The same from the delay slot of a branch to the rewritten instruction.
    Regression("delay_slot_store_rewrites_branch_target", [
        ("main", _prologue() + _in_branch_slot(_smc(4, "t_0", Ins("addiu", rt=5, rs=0, imm=7)), "t_0") +
         [Ins("nop"), "t_0", Ins("addu", rd=5, rs=0, rt=0)] + _epilogue())], {5: 7}),
    # A subroutine rewrites an instruction of its caller after the call.
    Regression("subroutine_rewrites_caller_ahead", [
        ("main", _prologue() + [(Ins("jal", label="sub_0"), Ins("nop")), "t_0", Ins("addu", rd=5, rs=0, rt=0)] +
         _epilogue()),
        ("sub_0", _smc(4, "t_0", Ins("addiu", rt=5, rs=0, imm=7)) + _returns_at_once())], {5: 7}),
    # A subroutine that ran compiled is rewritten, then called again.
    Regression("subroutine_rewritten_between_calls", [
        ("main", _prologue() + [(Ins("jal", label="sub_0"), Ins("nop"))] +
         _smc(4, "t_0", Ins("addiu", rt=6, rs=6, imm=100)) + [(Ins("jal", label="sub_0"), Ins("nop"))] + _epilogue()),
        ("sub_0", ["t_0", Ins("addiu", rt=6, rs=6, imm=1)] + _returns_at_once())], {6: 101}),
]

# A run of loads through one base, each after the one before it: from the second on they charge
# as one chain when every line they enter hits (the second pass of the loop) and step by step
# otherwise (the first, with its lines cold).
_D = g.DATA_BASE_REG


def _data_load(m, rt, word, half=0):
    return Ins(m, rt=rt, rs=_D, imm=4 * word + 2 * half - g.DATA_BIAS)


def _twice(body):
    return [Ins("addiu", rt=24, rs=0, imm=2), "t_0"] + body + [
        Ins("addiu", rt=24, rs=24, imm=-1), (Ins("bne", rs=24, rt=0, label="t_0"), Ins("nop"))]


REGRESSIONS += [
    Regression("load_chain_of_words", [
        ("main", _prologue() + _twice([_data_load("lw", r, k) for k, r in enumerate(range(8, 14))]) +
         _epilogue())], {8: 0x0BADF00D, 9: 0x0BADF00D, 10: 0xA1B2C3D4, 11: 0x0BADF00D, 12: 0x0BADF00D,
                          13: 0x0BADF00D}),
    # Halves of word 2 (0xA1B2C3D4) and of word 0 (0x0BADF00D), signed and not.
    Regression("load_chain_of_halfwords", [
        ("main", _prologue() + _twice([_data_load("lh", 13, 2), _data_load("lhu", 14, 2, 1),
                                       _data_load("lh", 15, 0), _data_load("lhu", 16, 0, 1),
                                       _data_load("lw", 17, 2), _data_load("lh", 18, 0, 1)]) + _epilogue())],
        {13: 0xFFFFC3D4, 14: 0xA1B2, 15: 0xFFFFF00D, 16: 0x0BAD, 17: 0xA1B2C3D4, 18: 0x0BAD}),
    # Two loads into one register first: the second's credit goes to slot 0, the chain after it
    # starts with slot 0 as that left it.
    Regression("load_chain_after_a_reloaded_register", [
        ("main", _prologue() + _twice([_data_load("lw", 8, 0), _data_load("lw", 8, 2)] +
                                      [_data_load("lw", r, k) for k, r in enumerate(range(9, 14), 3)]) +
         _epilogue())], {8: 0xA1B2C3D4, 9: 0x0BADF00D, 10: 0x0BADF00D, 11: 0x0BADF00D, 12: 0x0BADF00D,
                          13: 0x0BADF00D}),
]


def manifest_expectations(name):
    """The manifest's expectation tokens of a program ("r5=0x00000007 ...")."""
    r = next(r for r in REGRESSIONS if r.name == name)
    return " ".join("r%d=0x%08X" % (k, v) for k, v in sorted(r.expect.items()))
