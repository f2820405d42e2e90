"""R3000A instruction decoding: fields and the control-flow class of each word."""

# Kinds of instructions as far as control flow is concerned.
PLAIN = "plain"
BRANCH = "branch"        # conditional, pc-relative (BEQ..BGTZ, BLTZ, BGEZ)
BRANCH_LINK = "bal"      # BLTZAL / BGEZAL: a conditional call
JUMP = "j"
JUMP_LINK = "jal"
JR = "jr"
JALR = "jalr"
UNSUPPORTED = "unsupported"  # left to the interpreter

LOAD_OPS = {0x20: "lb", 0x21: "lh", 0x22: "lwl", 0x23: "lw", 0x24: "lbu", 0x25: "lhu", 0x26: "lwr"}
STORE_OPS = {0x28: "sb", 0x29: "sh", 0x2A: "swl", 0x2B: "sw", 0x2E: "swr"}
# MFC0 of these registers behaves as a delayed load.
COP0_DELAYED = 0xFBE8


def sext16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


class Insn:
    __slots__ = ("pc", "word", "op", "rs", "rt", "rd", "sa", "funct", "imm", "simm", "kind", "target", "name")

    def __init__(self, pc, word):
        self.pc = pc
        self.word = word
        self.op = word >> 26
        self.rs = (word >> 21) & 31
        self.rt = (word >> 16) & 31
        self.rd = (word >> 11) & 31
        self.sa = (word >> 6) & 31
        self.funct = word & 63
        self.imm = word & 0xFFFF
        self.simm = sext16(word)
        self.kind = PLAIN
        self.target = None
        self.name = ""
        _classify(self)

    @property
    def is_cti(self):
        return self.kind in (BRANCH, BRANCH_LINK, JUMP, JUMP_LINK, JR, JALR)

    @property
    def is_load(self):
        """Whether the result arrives one instruction late (load delay)."""
        if self.op in LOAD_OPS:
            return True
        if self.op == 0x12 and self.kind == PLAIN and self.rs in (0, 2) and not self.word & (1 << 25):
            return True  # delayed only while COP2 is enabled; decided at run time
        return self.op == 0x10 and self.rs == 0 and bool((COP0_DELAYED >> self.rd) & 1)

    def load_target(self):
        return self.rt if self.is_load else 0


def _branch_target(i):
    return (i.pc + 4 + (i.simm << 2)) & 0xFFFFFFFF


SPECIAL_NAMES = {
    0x00: "sll", 0x02: "srl", 0x03: "sra", 0x04: "sllv", 0x06: "srlv", 0x07: "srav",
    0x08: "jr", 0x09: "jalr", 0x0C: "syscall", 0x0D: "break",
    0x10: "mfhi", 0x11: "mthi", 0x12: "mflo", 0x13: "mtlo",
    0x18: "mult", 0x19: "multu", 0x1A: "div", 0x1B: "divu",
    0x20: "add", 0x21: "addu", 0x22: "sub", 0x23: "subu",
    0x24: "and", 0x25: "or", 0x26: "xor", 0x27: "nor", 0x2A: "slt", 0x2B: "sltu",
}
IMM_NAMES = {0x08: "addi", 0x09: "addiu", 0x0A: "slti", 0x0B: "sltiu", 0x0C: "andi",
             0x0D: "ori", 0x0E: "xori", 0x0F: "lui"}


def _classify(i):
    op = i.op
    if op == 0:
        i.name = SPECIAL_NAMES.get(i.funct, "nop_special")
        if i.funct == 0x08:
            i.kind = JR
        elif i.funct == 0x09:
            i.kind = JALR
    elif op == 1:
        names = {0: "bltz", 1: "bgez", 16: "bltzal", 17: "bgezal"}
        if i.rt in names:
            i.name = names[i.rt]
            i.kind = BRANCH_LINK if i.rt >= 16 else BRANCH
            i.target = _branch_target(i)
        else:
            i.kind = UNSUPPORTED
    elif op in (2, 3):
        i.name = "j" if op == 2 else "jal"
        i.kind = JUMP if op == 2 else JUMP_LINK
        i.target = ((i.pc + 4) & 0xF0000000) | ((i.word & 0x3FFFFFF) << 2)
    elif 4 <= op <= 7:
        i.name = ("beq", "bne", "blez", "bgtz")[op - 4]
        i.kind = BRANCH
        i.target = _branch_target(i)
    elif op in IMM_NAMES:
        i.name = IMM_NAMES[op]
    elif op in LOAD_OPS:
        i.name = LOAD_OPS[op]
    elif op in STORE_OPS:
        i.name = STORE_OPS[op]
    elif op == 0x10:
        if i.rs in (0, 2):
            i.name = "mfc0"
        elif i.rs in (4, 6):
            i.name = "mtc0"
        elif i.rs == 16 and i.funct == 0x10:
            i.name = "rfe"
        else:
            i.kind = UNSUPPORTED
    elif op == 0x12:
        if i.word & (1 << 25):
            i.name = "cop2"
        elif i.rs in (0, 2):
            i.name = "mfc2" if i.rs == 0 else "cfc2"
        elif i.rs in (4, 6):
            i.name = "mtc2" if i.rs == 4 else "ctc2"
        else:
            i.kind = UNSUPPORTED
    elif op == 0x32:
        i.name = "lwc2"
    elif op == 0x3A:
        i.name = "swc2"
    else:
        # COP1, COP3, branch-likely and the rest run in the interpreter.
        i.kind = UNSUPPORTED
    if i.kind == UNSUPPORTED:
        i.name = "unsupported"


def decode(pc, word):
    return Insn(pc, word)
