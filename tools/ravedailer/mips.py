"""R3000A instruction decoding: fields and the form (mnemonic and control-flow class) of each word.

Decoding is by table: the primary opcode selects a form, or a second table keyed by another
field (the SPECIAL function field, the REGIMM rt field, the COP0/COP2 rs field)."""

# Kinds of instructions as far as control flow is concerned.
PLAIN = "plain"
BRANCH = "branch"        # conditional, pc-relative (BEQ..BGTZ, BLTZ, BGEZ)
BRANCH_LINK = "bal"      # BLTZAL / BGEZAL: a conditional call
JUMP = "j"
JUMP_LINK = "jal"
JR = "jr"
JALR = "jalr"
UNSUPPORTED = "unsupported"  # left to the interpreter

TRANSFER_KINDS = (BRANCH, BRANCH_LINK, JUMP, JUMP_LINK, JR, JALR)

# Primary opcodes named elsewhere.
OP_SPECIAL = 0x00
OP_REGIMM = 0x01
OP_ADDI = 0x08
OP_ADDIU = 0x09
OP_ORI = 0x0D
OP_LUI = 0x0F
OP_BGTZ = 0x07
OP_COP0 = 0x10
OP_COP2 = 0x12
OP_COP3 = 0x13
OP_BEQL = 0x14   # BEQL..BGTZL: branch-likely, which the R3000A lacks
OP_BGTZL = 0x17
# rs field of a coprocessor branch (BCzF/BCzT).
COP_RS_BRANCH = 8

# SPECIAL function fields named elsewhere.
FUNCT_JR = 0x08
FUNCT_JALR = 0x09
FUNCT_SYSCALL = 0x0C
FUNCT_BREAK = 0x0D

# COP0 registers.
COP0_SR = 12
COP0_CAUSE = 13

# Bit 25 of a COP2 word: a GTE command rather than a register move.
COP2_COMMAND_BIT = 1 << 25

LOAD_OPS = {0x20: "lb", 0x21: "lh", 0x22: "lwl", 0x23: "lw", 0x24: "lbu", 0x25: "lhu", 0x26: "lwr"}
STORE_OPS = {0x28: "sb", 0x29: "sh", 0x2A: "swl", 0x2B: "sw", 0x2E: "swr"}
# MFC0 of these registers behaves as a delayed load.
COP0_DELAYED = 0xFBE8


def sext16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def _branch_target(i):
    return (i.pc + 4 + (i.simm << 2)) & 0xFFFFFFFF


def _jump_target(i):
    return ((i.pc + 4) & 0xF0000000) | ((i.word & 0x3FFFFFF) << 2)


class Form:
    """One instruction form: its mnemonic, its kind and, for a transfer, how its target is found."""
    __slots__ = ("name", "kind", "target")

    def __init__(self, name, kind=PLAIN, target=None):
        self.name = name
        self.kind = kind
        self.target = target


UNSUPPORTED_FORM = Form("unsupported", UNSUPPORTED)
# A SPECIAL function field with no instruction: executes as nothing.
NOP_SPECIAL = Form("nop_special")


def _forms(names, kind=PLAIN, target=None):
    return {code: Form(name, kind, target) for code, name in names.items()}


SPECIAL = _forms({
    0x00: "sll", 0x02: "srl", 0x03: "sra", 0x04: "sllv", 0x06: "srlv", 0x07: "srav",
    FUNCT_SYSCALL: "syscall", FUNCT_BREAK: "break",
    0x10: "mfhi", 0x11: "mthi", 0x12: "mflo", 0x13: "mtlo",
    0x18: "mult", 0x19: "multu", 0x1A: "div", 0x1B: "divu",
    0x20: "add", 0x21: "addu", 0x22: "sub", 0x23: "subu",
    0x24: "and", 0x25: "or", 0x26: "xor", 0x27: "nor", 0x2A: "slt", 0x2B: "sltu",
})
SPECIAL[FUNCT_JR] = Form("jr", JR)
SPECIAL[FUNCT_JALR] = Form("jalr", JALR)

REGIMM = _forms({0: "bltz", 1: "bgez"}, BRANCH, _branch_target)
REGIMM.update(_forms({16: "bltzal", 17: "bgezal"}, BRANCH_LINK, _branch_target))

# COP0 by rs (MFC0/CFC0 read, MTC0/CTC0 write); RFE is rs 16 with function 0x10.
COP0 = _forms({0: "mfc0", 2: "mfc0", 4: "mtc0", 6: "mtc0"})
RFE = Form("rfe")
COP0_RFE_RS = 16
COP0_RFE_FUNCT = 0x10

# COP2 register moves by rs; with bit 25 set the word is a GTE command.
COP2 = _forms({0: "mfc2", 2: "cfc2", 4: "mtc2", 6: "ctc2"})
COP2_COMMAND = Form("cop2")

PRIMARY = {
    0x02: Form("j", JUMP, _jump_target),
    0x03: Form("jal", JUMP_LINK, _jump_target),
    0x32: Form("lwc2"),
    0x3A: Form("swc2"),
}
PRIMARY.update(_forms({0x04: "beq", 0x05: "bne", 0x06: "blez", 0x07: "bgtz"}, BRANCH, _branch_target))
PRIMARY.update(_forms({OP_ADDI: "addi", OP_ADDIU: "addiu", 0x0A: "slti", 0x0B: "sltiu", 0x0C: "andi",
                       OP_ORI: "ori", 0x0E: "xori", OP_LUI: "lui"}))
PRIMARY.update(_forms(LOAD_OPS))
PRIMARY.update(_forms(STORE_OPS))


def _cop0_form(i):
    if i.rs == COP0_RFE_RS and i.funct == COP0_RFE_FUNCT:
        return RFE
    return COP0.get(i.rs, UNSUPPORTED_FORM)


def _cop2_form(i):
    if i.word & COP2_COMMAND_BIT:
        return COP2_COMMAND
    return COP2.get(i.rs, UNSUPPORTED_FORM)


# Primary opcodes whose form a second field selects. Everything in neither table (COP1,
# COP3, branch-likely and the rest) is left to the interpreter.
SECONDARY = {
    OP_SPECIAL: lambda i: SPECIAL.get(i.funct, NOP_SPECIAL),
    OP_REGIMM: lambda i: REGIMM.get(i.rt, UNSUPPORTED_FORM),
    OP_COP0: _cop0_form,
    OP_COP2: _cop2_form,
}


def form_of(i):
    sub = SECONDARY.get(i.op)
    return sub(i) if sub else PRIMARY.get(i.op, UNSUPPORTED_FORM)


def all_forms():
    """Every form the decoder can give."""
    forms = [UNSUPPORTED_FORM, NOP_SPECIAL, RFE, COP2_COMMAND]
    for table in (SPECIAL, REGIMM, COP0, COP2, PRIMARY):
        forms.extend(table.values())
    return forms


class Insn:
    __slots__ = ("pc", "word", "op", "rs", "rt", "rd", "sa", "funct", "imm", "simm", "kind", "target", "name",
                 "is_cti", "is_load")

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
        form = form_of(self)
        self.name = form.name
        self.kind = form.kind
        self.target = form.target(self) if form.target else None
        # Asked many times per instruction by the emitter: worked out once.
        self.is_cti = self.kind in TRANSFER_KINDS
        self.is_load = self._delayed()  # the result arrives one instruction late

    def _delayed(self):
        """Whether the result arrives one instruction late (load delay)."""
        if self.op in LOAD_OPS:
            return True
        if self.op == OP_COP2 and self.kind == PLAIN and self.rs in (0, 2) and not self.word & COP2_COMMAND_BIT:
            return True  # delayed only while COP2 is enabled; decided at run time
        return self.op == OP_COP0 and self.rs == 0 and bool((COP0_DELAYED >> self.rd) & 1)

    def load_target(self):
        return self.rt if self.is_load else 0


def decode(pc, word):
    return Insn(pc, word)
