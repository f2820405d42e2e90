"""Random R3000A guest programs for the compiled-against-interpreted differential check.

A program is a seeded, structured mix of every instruction kind the translator handles: ALU and
shifts, multiply and divide with HI/LO reads close behind, every load and store width (LWL, LWR,
SWL and SWR included), every branch and jump (the link forms included), loads in delay slots,
subroutines (some calling others), counted loops, and stores that rewrite code ahead of them.
Every program ends: branches only go forward, loops count down a register nothing else writes,
and a subroutine only calls the ones after it.

Shapes:
  plain    ALU, memory and forward branches; no load-delay hazards
  calls    plain, plus subroutines, link branches, JALR, loops and stores into code
  hazards  calls, with load-delay hazards made on purpose (the R3000A rules judge them)
  mixed    hazards, plus COP0 reads, unassigned SPECIAL functions, GTE moves, loads, stores and
           commands, the scratchpad, and reads of I/O registers (the root counters count cycles)

Programs are kept symbolic (labels, not offsets) so that the shrinker can cut instructions out
and encode what is left.
"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "py"))
import asm  # noqa: E402  (the tests' R3000A encoders)

SHAPES = ("plain", "calls", "hazards", "mixed")

# Registers: r1..r25 are the random code's; r26 points at the scratchpad, whose I/O registers
# lie above it; r27 points at the program's code (stores into code), r28 at its data, r29 is the
# stack, r30 the loop counter, r31 the link.
GENERAL = tuple(range(1, 26))
SCRATCH_BASE_REG = 26
SCRATCHPAD = 0x1F800000
# Offsets from the scratchpad of the I/O registers the programs read: I_STAT, I_MASK, and the
# three root counters' values.
IO_READS = (0x1070, 0x1074, 0x1100, 0x1110, 0x1120)
CODE_BASE_REG = 27
DATA_BASE_REG = 28
SP = 29
LOOP_REG = 30
RA = 31

DATA_WORDS = 64             # data area: r28 - 128 .. r28 + 124
DATA_BIAS = 128
STACK_BYTES = 128           # below the program's stack top: main's frame and nested links
FRAME = 16                  # main's frame: ra at 12(sp)

LOADS = ("lb", "lbu", "lh", "lhu", "lw", "lwl", "lwr")
STORES = ("sb", "sh", "sw", "swl", "swr")
ALU3 = ("addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "add", "sub")  # the trapping two last
SHIFT_SA = ("sll", "srl", "sra")
SHIFT_V = ("sllv", "srlv", "srav")
IMM = ("addiu", "addi", "slti", "sltiu", "andi", "ori", "xori")
MULDIV = ("mult", "multu", "div", "divu")
BRANCH2 = ("beq", "bne")
BRANCH1 = ("blez", "bgtz", "bltz", "bgez")
LINK_BRANCHES = ("bltzal", "bgezal")
# SPECIAL function fields with no instruction: they do nothing.
SPECIAL_UNASSIGNED = (0x01, 0x05, 0x0A, 0x0B, 0x0E, 0x0F, 0x14, 0x15, 0x16, 0x17, 0x1C, 0x1D,
                      0x1E, 0x1F, 0x28, 0x29, 0x2C, 0x2D, 0x2E, 0x2F)
COP0_READABLE = (12, 13, 14, 15)
# GTE commands by function field, with the bits a command word may vary in.
GTE_COMMANDS = (0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B, 0x1C, 0x1E, 0x20, 0x28, 0x29,
                0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F)
GTE_MOVES = ("mtc2", "ctc2", "mfc2", "cfc2")

_REGIMM = ("bltz", "bgez", "bltzal", "bgezal")
_LOGIC_IMM = ("andi", "ori", "xori", "lui")


class Ins:
    """One instruction. Fields it does not use stay 0; label names a branch or jump target
    (resolved at encoding), smc names the instruction a store into code rewrites."""
    __slots__ = ("m", "rd", "rs", "rt", "sa", "imm", "label", "funct", "fixed", "smc", "alt")

    def __init__(self, m, rd=0, rs=0, rt=0, sa=0, imm=0, label=None, funct=0, fixed=False):
        self.m, self.rd, self.rs, self.rt, self.sa, self.imm = m, rd, rs, rt, sa, imm
        self.label, self.funct, self.fixed = label, funct, fixed
        self.smc = None    # for the lui/ori/sw of a store into code: the target's label
        self.alt = None    # for the target of a store into code: what replaces it

    @property
    def is_cti(self):
        return self.m in BRANCH2 + BRANCH1 + LINK_BRANCHES + ("j", "jal", "jr", "jalr")

    @property
    def is_load(self):
        """Whether its result lands an instruction late (GTE reads do while COP2 is on, which
        every program that has them turns on first)."""
        return self.m in LOADS or self.m in ("mfc0", "mfc2", "cfc2")

    def writes(self):
        """The register written (0 for none); a load's target counts."""
        m = self.m
        if m in ("la_hi", "la_lo"):
            return self.rt
        if m in ALU3 + SHIFT_SA + SHIFT_V + ("mfhi", "mflo"):
            return self.rd
        if m == "jalr":
            return self.rd
        if m in IMM + ("lui",) + LOADS or m in ("mfc0", "mfc2", "cfc2"):
            return self.rt
        if m in ("jal",) + LINK_BRANCHES:
            return RA
        return 0

    def reads(self):
        m = self.m
        if m in ALU3 + SHIFT_V + MULDIV + BRANCH2:
            regs = (self.rs, self.rt)
        elif m in SHIFT_SA:
            regs = (self.rt,)
        elif m in IMM + BRANCH1 + LINK_BRANCHES + ("mthi", "mtlo", "jr", "jalr"):
            regs = (self.rs,)
        elif m in LOADS:
            regs = (self.rs, self.rt) if m in ("lwl", "lwr") else (self.rs,)
        elif m in STORES:
            regs = (self.rs, self.rt)
        elif m in ("mtc2", "ctc2", "mtc0"):
            regs = (self.rt,)
        elif m in ("lwc2", "swc2"):
            regs = (self.rs,)
        elif m == "la_lo":
            regs = (self.rs,)
        else:
            regs = ()
        return {r for r in regs if r}

    def touches(self):
        """What it reads or writes; a target of a store into code counts its replacement too."""
        own = self.reads() | ({self.writes()} - {0})
        return own | self.alt.touches() if self.alt is not None else own

    def encode(self, pc, labels):
        m = self.m
        if m == "nop":
            return asm.NOP
        if m == "la_hi":
            return asm.lui(self.rt, labels[self.label] >> 16)
        if m == "la_lo":
            return asm.imm("ori", self.rt, self.rs, labels[self.label] & 0xFFFF)
        if m == "special":
            return asm.r(0, self.rs, self.rt, self.rd, 0, self.funct)
        if m in ("mfc0", "mtc0"):
            return asm.cop0(m, self.rt, self.rd)
        if m in GTE_MOVES:
            return asm.cop2(m, self.rt, self.rd)
        if m == "cop2":
            return asm.gte(self.imm)
        if m in ("lwc2", "swc2"):
            return asm.cop2_mem(m, self.rt, self.imm, self.rs)
        if m in SHIFT_SA:
            return asm.shift(m, self.rd, self.rt, self.sa)
        if m in asm.SPECIAL:
            return asm.r(0, self.rs, self.rt, self.rd, 0, asm.SPECIAL[m])
        if m in _REGIMM:
            return asm.regimm(m, self.rs, self._offset(pc, labels))
        if m == "j":
            return asm.j(labels[self.label])
        if m == "jal":
            return asm.jal(labels[self.label])
        if m in BRANCH2 + BRANCH1:
            return asm.branch(m, self.rs, self.rt, self._offset(pc, labels))
        imm = self._smc_imm(labels) if self.smc is not None else self.imm
        if m == "lui":
            return asm.lui(self.rt, imm)
        return asm.imm(m, self.rt, self.rs, imm)

    def _smc_imm(self, labels):
        # lui/ori build the replacement word (imm holds it whole); sw stores it at the target.
        if self.m == "lui":
            return self.imm >> 16
        if self.m == "ori":
            return self.imm & 0xFFFF
        return labels[self.smc] - labels["code_base"]

    def _offset(self, pc, labels):
        off = (labels[self.label] - (pc + 4)) >> 2
        if not -0x8000 <= off < 0x8000:
            raise ValueError("branch at %08X out of range" % pc)
        return off & 0xFFFF

    def text(self):
        """Assembler spelling, for listings."""
        m = self.m
        r = lambda n: "$%d" % n
        if m == "la_hi":
            return "lui   $%d, %%hi(%s)" % (self.rt, self.label)
        if m == "la_lo":
            return "ori   $%d, $%d, %%lo(%s)" % (self.rt, self.rs, self.label)
        if m == "nop":
            return "nop"
        if m == "special":
            return ".word 0x%08X   # SPECIAL function 0x%02X" % (self.encode(0, {}), self.funct)
        if m in ("mfc0", "mtc0") + GTE_MOVES:
            return "%-5s %s, $%d" % (m, r(self.rt), self.rd)
        if m == "cop2":
            return "cop2  0x%07X" % (self.imm & 0x1FFFFFF)
        if m in ("lwc2", "swc2"):
            return "%-5s $%d, %d(%s)" % (m, self.rt, self.imm, r(self.rs))
        if m in ALU3 + SHIFT_V:
            return "%-5s %s, %s, %s" % (m, r(self.rd), r(self.rs) if m in ALU3 else r(self.rt),
                                       r(self.rt) if m in ALU3 else r(self.rs))
        if m in SHIFT_SA:
            return "%-5s %s, %s, %d" % (m, r(self.rd), r(self.rt), self.sa)
        if m in ("mfhi", "mflo"):
            return "%-5s %s" % (m, r(self.rd))
        if m in ("mthi", "mtlo", "jr"):
            return "%-5s %s" % (m, r(self.rs))
        if m == "jalr":
            return "jalr  %s, %s" % (r(self.rd), r(self.rs))
        if m in MULDIV:
            return "%-5s %s, %s" % (m, r(self.rs), r(self.rt))
        if m in ("j", "jal"):
            return "%-5s %s" % (m, self.label)
        if m in BRANCH2:
            return "%-5s %s, %s, %s" % (m, r(self.rs), r(self.rt), self.label)
        if m in BRANCH1 + LINK_BRANCHES:
            return "%-5s %s, %s" % (m, r(self.rs), self.label)
        if self.smc is not None:
            if m == "lui":
                return "lui   %s, 0x%04X            # replacement for %s" % (r(self.rt), self.imm >> 16, self.smc)
            if m == "ori":
                return "ori   %s, %s, 0x%04X" % (r(self.rt), r(self.rs), self.imm & 0xFFFF)
            return "sw    %s, %s-code_base(%s)" % (r(self.rt), self.smc, r(self.rs))
        if m == "lui":
            return "lui   %s, 0x%04X" % (r(self.rt), self.imm & 0xFFFF)
        if m in IMM:
            v = self.imm & 0xFFFF if m in _LOGIC_IMM else self.imm
            return "%-5s %s, %s, %s" % (m, r(self.rt), r(self.rs), ("0x%04X" % v) if m in _LOGIC_IMM else v)
        if m in LOADS + STORES:
            return "%-5s %s, %d(%s)" % (m, r(self.rt), self.imm, r(self.rs))
        return m


class Program:
    """Functions as lists of items: an Ins, a label name (a string), or a (cti, delay-slot Ins)
    pair. functions[0] is the entry; the rest are subroutines."""

    def __init__(self, name, shape, functions, data, regs):
        self.name = name
        self.shape = shape
        self.functions = functions      # list of (label, [items])
        self.data = data                # DATA_WORDS words
        self.regs = regs                # 32 initial register values (r27, r28, r29 set by layout)

    def layout(self, base):
        """Addresses of every label and the flat list of (address, Ins, in_delay_slot)."""
        labels = {"code_base": base}
        flat = []
        a = base
        for label, items in self.functions:
            labels[label] = a
            for it in items:
                if isinstance(it, str):
                    labels[it] = a
                elif isinstance(it, tuple):
                    flat.append((a, it[0], False))
                    flat.append((a + 4, it[1], True))
                    a += 8
                else:
                    flat.append((a, it, False))
                    a += 4
        labels["data"] = (a + 15) & ~15
        labels["regs"] = labels["data"] + 4 * DATA_WORDS
        labels["stack_top"] = labels["regs"] + 4 * 32 + STACK_BYTES
        labels["end"] = labels["stack_top"]
        return labels, flat

    def image(self, base):
        """Code, data and the initial-register table, with the table's address."""
        labels, flat = self.layout(base)
        words = [ins.encode(addr, labels) for addr, ins, _ in flat]
        out = bytearray(struct.pack("<%dI" % len(words), *words))
        out += bytes(labels["data"] - base - len(out))
        out += struct.pack("<%dI" % DATA_WORDS, *self.data)
        regs = list(self.regs)
        regs[0] = 0
        regs[SCRATCH_BASE_REG] = SCRATCHPAD
        regs[CODE_BASE_REG] = base
        regs[DATA_BASE_REG] = labels["data"] + DATA_BIAS
        regs[SP] = labels["stack_top"]
        regs[RA] = 0
        out += struct.pack("<32I", *[r & 0xFFFFFFFF for r in regs])
        out += bytes(STACK_BYTES)
        return bytes(out), labels

    def listing(self, base=0x80010000):
        labels, flat = self.layout(base)
        named = {f for f, _ in self.functions} | {ins.label for _, ins, _ in flat if ins.label} | \
            {ins.smc for _, ins, _ in flat if ins.smc}
        by_addr = {}
        for name, a in labels.items():
            if name in named:
                by_addr.setdefault(a, []).append(name)
        lines = ["# %s (%s)" % (self.name, self.shape)]
        for addr, ins, slot in flat:
            for name in sorted(by_addr.get(addr, ())):
                lines.append("%s:" % name)
            lines.append("    %s%s" % (" " if slot else "", ins.text()))
        used = sorted({r for _, ins, _ in flat for r in ins.reads()} - {0})
        lines.append("# registers in: " + ", ".join("$%d=0x%08X" % (r, self.regs[r] & 0xFFFFFFFF)
                                                    for r in used if r not in (SCRATCH_BASE_REG, CODE_BASE_REG, DATA_BASE_REG,
                                                                               SP, RA)))
        return "\n".join(lines)

    def instruction_count(self):
        return sum(2 if isinstance(it, tuple) else 1 for _, items in self.functions for it in items
                   if not isinstance(it, str))


def _value(rng):
    k = rng.random()
    if k < 0.15:
        return rng.choice((0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x8000, 0x7FFF, 0xFFFF8000, 31, 32))
    if k < 0.35:
        return rng.randrange(-64, 64) & 0xFFFFFFFF
    if k < 0.5:
        return rng.randrange(0, 0x10000)
    return rng.getrandbits(32)


class _Gen:
    def __init__(self, seed, shape):
        self.rng = random.Random("%s:%d" % (shape, seed))
        self.shape = shape
        self.calls = shape != "plain"
        self.hazards = shape in ("hazards", "mixed")
        self.mixed = shape == "mixed"
        r = self.rng
        # A working set of registers, so that results feed later instructions.
        self.regs = r.sample(GENERAL, r.randint(5, 12))
        self.label_n = 0
        self.subs = []          # subroutine labels, in order
        self.pending_smc = []   # stores into code waiting for a target placed after them
        self.in_sub = False     # generating a subroutine
        self.sub_plain = []     # plain instructions of the subroutines, which a store may rewrite
        self.late_labels = []   # (label, instruction of a subroutine) for those targets

    def label(self, prefix):
        self.label_n += 1
        return "%s_%d" % (prefix, self.label_n)

    def reg(self):
        return self.rng.choice(self.regs)

    # ---- plain instructions -------------------------------------------------------------
    def plain(self, forbid=(), allow_mem=True):
        """A random non-transfer instruction that writes no register in forbid."""
        r = self.rng
        for _ in range(50):
            i = self._plain_once(allow_mem)
            w = i.writes()
            if w and (w in forbid or w not in GENERAL):
                continue
            return i
        return Ins("nop")

    def _plain_once(self, allow_mem):
        r = self.rng
        k = r.random()
        if k < 0.30:
            # The trapping forms halt the run on an overflow (the runtime's rule), so they come
            # seldom enough that most programs run to their end.
            m = r.choice(ALU3[:-2]) if r.random() < 0.9 else r.choice(ALU3[-2:])
            return Ins(m, rd=self.reg(), rs=self.reg(), rt=self.reg())
        if k < 0.42:
            return Ins(r.choice(SHIFT_SA), rd=self.reg(), rt=self.reg(), sa=r.randrange(32))
        if k < 0.48:
            return Ins(r.choice(SHIFT_V), rd=self.reg(), rt=self.reg(), rs=self.reg())
        if k < 0.62:
            m = r.choice(IMM[:1] + IMM[2:] + ("lui",)) if r.random() < 0.9 else "addi"
            imm = r.randrange(0x10000) if m in _LOGIC_IMM else r.randrange(-0x8000, 0x8000)
            return Ins(m, rt=self.reg(), rs=0 if m == "lui" else self.reg(), imm=imm)
        if k < 0.70:
            m = r.choice(MULDIV + ("mfhi", "mflo", "mthi", "mtlo", "mfhi", "mflo"))
            if m in MULDIV:
                return Ins(m, rs=self.reg(), rt=self.reg())
            if m in ("mfhi", "mflo"):
                return Ins(m, rd=self.reg())
            return Ins(m, rs=self.reg())
        if k < 0.72:
            return Ins("nop")
        if self.mixed and k < 0.75:
            if r.random() < 0.5:
                return Ins("special", rd=self.reg(), rs=self.reg(), rt=self.reg(), funct=r.choice(SPECIAL_UNASSIGNED))
            return Ins("mfc0", rt=self.reg(), rd=r.choice(COP0_READABLE))
        if self.mixed and k < 0.80:
            return self.gte(allow_mem)
        if not allow_mem:
            return Ins(r.choice(ALU3), rd=self.reg(), rs=self.reg(), rt=self.reg())
        if k < 0.87:
            return self.load()
        return self.store()

    def gte(self, allow_mem):
        r = self.rng
        k = r.random()
        if k < 0.5:
            return Ins(r.choice(GTE_MOVES), rt=self.reg(), rd=r.randrange(32))
        if k < 0.8 or not allow_mem:
            cmd = r.choice(GTE_COMMANDS) | (r.getrandbits(1) << 19) | (r.getrandbits(1) << 10)
            if cmd & 0x3F == 0x12:  # MVMVA: matrix, vector and translation chosen too
                cmd |= r.getrandbits(8) << 13
            return Ins("cop2", imm=cmd)
        m = r.choice(("lwc2", "swc2"))
        return Ins(m, rt=r.randrange(32), rs=DATA_BASE_REG, imm=self._mem_offset("lw"))

    def _mem_offset(self, m):
        align = {"lh": 2, "lhu": 2, "sh": 2, "lw": 4, "sw": 4}.get(m, 1)
        return self.rng.randrange(-DATA_BIAS, 4 * DATA_WORDS - DATA_BIAS) // align * align

    def _scratch_offset(self, m):
        align = {"lh": 2, "lhu": 2, "sh": 2, "lw": 4, "sw": 4}.get(m, 1)
        return self.rng.randrange(0, 1024) // align * align

    def load(self, rt=None):
        m = self.rng.choice(LOADS)
        rt = rt or self.reg()
        if self.mixed and self.rng.random() < 0.25:
            if self.rng.random() < 0.3:
                return Ins("lw", rt=rt, rs=SCRATCH_BASE_REG, imm=self.rng.choice(IO_READS))
            return Ins(m, rt=rt, rs=SCRATCH_BASE_REG, imm=self._scratch_offset(m))
        return Ins(m, rt=rt, rs=DATA_BASE_REG, imm=self._mem_offset(m))

    def store(self):
        m = self.rng.choice(STORES)
        if self.mixed and self.rng.random() < 0.25:
            return Ins(m, rt=self.reg(), rs=SCRATCH_BASE_REG, imm=self._scratch_offset(m))
        return Ins(m, rt=self.reg(), rs=DATA_BASE_REG, imm=self._mem_offset(m))

    def delay_slot(self, forbid=()):
        """A delay slot: loads more often than elsewhere, since that is where a load's
        hand-over crosses a transfer."""
        if self.rng.random() < 0.35:
            i = self.load()
            if i.rt not in forbid:
                return i
        return self.plain(forbid)

    # ---- regions ---------------------------------------------------------------------------
    def region(self, n, forbid=(), calls_from=None, loops=True):
        """n elements of straight code with forward branches, calls (calls_from: the index of
        the first subroutine this code may call) and loops; forbid: registers it must keep.
        An element is a group of items that no branch enters in the middle: a call through a
        register, a store into code and a loop are only entered at their start."""
        groups = []
        branches = []   # (index of the branch's group, Ins)
        r = self.rng
        i = 0
        while i < n:
            kind = self.element_kind(n - i, calls_from, loops)
            if kind == "branch":
                cond = self._branch()
                groups.append([(cond, self.delay_slot(forbid))])
                branches.append((len(groups) - 1, cond))
            elif kind == "jump":
                j = Ins("j")
                groups.append([(j, self.delay_slot(forbid))])
                branches.append((len(groups) - 1, j))
            elif kind == "call":
                groups.append(self._call(calls_from, forbid))
            elif kind == "loop":
                groups.append(self._loop(r.randint(2, 8), forbid, calls_from))
                i += 3
            elif kind == "smc":
                groups.append(self._smc_store(forbid))
            elif kind == "hazard":
                groups.append(self._hazard(forbid))
            elif kind == "load_run":
                groups.append(self._load_run(forbid))
            else:
                ins = self.plain(forbid)
                if self.in_sub:
                    self.sub_plain.append(ins)
                group = [ins]
                if self.pending_smc and calls_from is not None and r.random() < 0.5:
                    lbl = self.label("t")
                    group = [lbl, ins]
                    self._place_smc(lbl, ins)
                groups.append(group)
            i += 1
        # Each branch goes forward, to the start of a later element of this region or its end.
        placed = {}
        for idx, ins in branches:
            to = r.randrange(idx + 1, len(groups) + 1)
            if to not in placed:
                placed[to] = self.label("L")
            ins.label = placed[to]
        out = []
        for idx, group in enumerate(groups):
            if idx in placed:
                out.append(placed[idx])
            out.extend(group)
        if len(groups) in placed:
            out.append(placed[len(groups)])
        return out

    def element_kind(self, left, calls_from, loops):
        """What the next element of a region is, by weights of the kinds this code may hold."""
        kinds = [("plain", 66), ("branch", 12 if left > 2 else 0), ("jump", 2 if left > 2 else 0)]
        if self.calls:
            kinds += [("call", 10 if calls_from is not None and calls_from < len(self.subs) else 0),
                      ("loop", 4 if loops and left > 4 else 0), ("smc", 2)]
        if self.hazards:
            kinds.append(("hazard", 10))
        kinds.append(("load_run", 3))
        return self.rng.choices([k for k, _ in kinds], [w for _, w in kinds])[0]

    def _branch(self):
        r = self.rng
        if r.random() < 0.4:
            return Ins(r.choice(BRANCH2), rs=self.reg(), rt=r.choice(self.regs + [0]))
        return Ins(r.choice(BRANCH1), rs=self.reg())

    def _call(self, first, forbid):
        r = self.rng
        target = r.choice(self.subs[first:])
        k = r.random()
        if k < 0.45:
            return [(Ins("jal", label=target), self.delay_slot(forbid))]
        if k < 0.8:
            cond = Ins(r.choice(LINK_BRANCHES), rs=self.reg(), label=target)
            return [(cond, self.delay_slot(forbid))]
        # JALR through a register set just before it, as compilers write a call by pointer.
        t = self.reg()
        return [Ins("la_hi", rt=t, label=target, fixed=True), Ins("la_lo", rt=t, rs=t, label=target, fixed=True),
                (Ins("jalr", rd=RA, rs=t, label=target), self.delay_slot(forbid))]

    def _loop(self, body_n, forbid, calls_from):
        r = self.rng
        head = self.label("loop")
        f = tuple(forbid) + (LOOP_REG,)
        body = self.region(body_n, f, calls_from, loops=False)
        init = Ins("ori", rt=LOOP_REG, rs=0, imm=r.randint(1, 4), fixed=True)
        dec = Ins("addiu", rt=LOOP_REG, rs=LOOP_REG, imm=-1, fixed=True)
        back = Ins("bne", rs=LOOP_REG, rt=0, label=head, fixed=True)
        return [init, head] + body + [dec, (back, self.delay_slot(f))]

    def _smc_store(self, forbid):
        """A store into code: the replacement word is built in a register and stored over an
        instruction placed later in the main body (or, when none comes, over nothing: the
        store is dropped at the end)."""
        t = self.reg()
        lui = Ins("lui", rt=t, fixed=True)
        ori = Ins("ori", rt=t, rs=t, fixed=True)
        sw = Ins("sw", rt=t, rs=CODE_BASE_REG, fixed=True)
        self.pending_smc.append((lui, ori, sw, forbid))
        if self.sub_plain and not self.in_sub and self.rng.random() < 0.5:
            # Over an instruction of a subroutine, which may have run compiled before.
            ins = self.sub_plain.pop(self.rng.randrange(len(self.sub_plain)))
            lbl = self.label("t")
            self.late_labels.append((lbl, ins))
            self._place_smc(lbl, ins)
        return [lui, ori, sw]

    def _place_smc(self, lbl, original):
        """The first store into code still waiting takes this instruction as its target."""
        if not self.pending_smc:
            return
        lui, ori, sw, forbid = self.pending_smc.pop(0)
        repl = self.plain(forbid, allow_mem=False)
        original.alt = repl
        for i in (lui, ori, sw):
            i.smc = lbl
        lui.imm = ori.imm = repl.encode(0, {})

    def _load_run(self, forbid):
        """Four to seven loads in a row through the data base, within 128 bytes of each other,
        as a function's epilogue restores its registers: sometimes one register twice."""
        r = self.rng
        ms = [r.choice(("lw", "lw", "lh", "lhu")) for _ in range(r.randint(4, 7))]
        first = r.randrange(0, DATA_WORDS - 8) * 4 - DATA_BIAS
        out, off = [], first
        for m in ms:
            rt = self.reg()
            if rt in forbid:
                continue
            out.append(Ins(m, rt=rt, rs=DATA_BASE_REG, imm=off + (2 * r.randrange(2) if m != "lw" else 0)))
            off += 4
        return out or [self.plain(forbid)]

    def _hazard(self, forbid):
        """A load whose next instruction reads or writes its target on purpose."""
        r = self.rng
        k = r.random()
        ld = self.load()
        if ld.rt in forbid:
            return [self.plain(forbid)]
        x = ld.rt
        if k < 0.3:    # the next instruction reads the old value
            nxt = Ins(r.choice(ALU3), rd=self.reg(), rs=x, rt=self.reg())
        elif k < 0.45:  # the next instruction's own write wins
            nxt = Ins("addiu", rt=x, rs=self.reg(), imm=r.randrange(-100, 100))
        elif k < 0.6:   # two loads into one register
            nxt = self.load(rt=x)
        elif k < 0.75:  # an unaligned word: LWL and LWR merge into one register
            off = self._mem_offset("lb")
            off = min(off, 4 * DATA_WORDS - DATA_BIAS - 4)
            ld = Ins("lwl", rt=x, rs=DATA_BASE_REG, imm=off + 3)
            nxt = Ins("lwr", rt=x, rs=DATA_BASE_REG, imm=off)
        elif k < 0.85:  # the branch after a load tests the old value
            cond = Ins(r.choice(BRANCH1), rs=x, label=None)
            return [ld, ("hazard_branch", cond)]
        else:           # a multiply reads the old value
            nxt = Ins(r.choice(MULDIV), rs=x, rt=self.reg())
        if nxt.writes() in forbid:
            nxt = Ins("nop")
        return [ld, nxt]


def _resolve_hazard_branches(items, gen):
    """A ("hazard_branch", cond) placeholder becomes a branch with a delay slot over the next
    element (or to the region's end)."""
    out = []
    for it in items:
        if isinstance(it, tuple) and it[0] == "hazard_branch":
            cond = it[1]
            lbl = gen.label("H")
            cond.label = lbl
            out.append((cond, gen.delay_slot()))
            out.append(gen.plain())
            out.append(lbl)
        else:
            out.append(it)
    return out


def generate(seed, shape, length=200):
    """The program of a seed and shape: about length instructions in all."""
    if shape not in SHAPES:
        raise ValueError("unknown shape %r" % shape)
    g = _Gen(seed, shape)
    r = g.rng
    functions = []
    n_subs = r.randint(2, 5) if g.calls else 0
    g.subs = ["sub_%d" % k for k in range(n_subs)]
    forbid = (CODE_BASE_REG, DATA_BASE_REG, SP, LOOP_REG, RA)
    # Subroutines: sub_k may call sub_j for j > k, saving its link on the stack.
    subs = []
    g.in_sub = True
    for k in range(n_subs):
        nested = k + 1 < n_subs and r.random() < 0.4
        body = g.region(r.randint(0, 8), forbid, calls_from=(k + 1) if nested else None, loops=False)
        body = _resolve_hazard_branches(body, g)
        if nested:
            body = [Ins("addiu", rt=SP, rs=SP, imm=-8, fixed=True), Ins("sw", rt=RA, rs=SP, imm=4, fixed=True)] + body + \
                   [Ins("lw", rt=RA, rs=SP, imm=4, fixed=True), Ins("nop", fixed=True),
                    (Ins("jr", rs=RA, fixed=True), Ins("addiu", rt=SP, rs=SP, imm=8, fixed=True))]
        else:
            body = body + [(Ins("jr", rs=RA, fixed=True), g.delay_slot(forbid))]
        subs.append((g.subs[k], body))
    g.in_sub = False
    main_n = max(8, length - sum(sum(2 if isinstance(i, tuple) else 1 for i in b if not isinstance(i, str))
                                 for _, b in subs) - 8)
    body = g.region(main_n, forbid, calls_from=0 if g.calls else None)
    body = _resolve_hazard_branches(body, g)
    # A store into code that found no target writes over a nop of its own, just after it.
    for lui, ori, sw, _ in g.pending_smc:
        lbl = g.label("t")
        target = Ins("nop", fixed=True)
        target.alt = Ins("addu", rd=g.reg(), rs=g.reg(), rt=g.reg())
        for i in (lui, ori, sw):
            i.smc = lbl
        lui.imm = ori.imm = target.alt.encode(0, {})
        for items in [body] + [b for _, b in subs]:
            idx = next((k for k, it in enumerate(items) if it is sw), None)
            if idx is not None:
                items[idx + 1:idx + 1] = [Ins("nop", fixed=True), lbl, target]
    g.pending_smc = []
    for lbl, ins in g.late_labels:
        for _, items in subs:
            idx = next((k for k, it in enumerate(items) if it is ins), None)
            if idx is not None:
                items.insert(idx, lbl)
    head = [Ins("addiu", rt=SP, rs=SP, imm=-FRAME, fixed=True), Ins("sw", rt=RA, rs=SP, imm=FRAME - 4, fixed=True)]
    if g.mixed:  # COP2 usable (and interrupts off), for the GTE's instructions
        head += [Ins("lui", rt=1, imm=0x4000, fixed=True), Ins("mtc0", rt=1, rd=12, fixed=True)]
    main = head + body + [Ins("lw", rt=RA, rs=SP, imm=FRAME - 4, fixed=True), Ins("nop", fixed=True),
                (Ins("jr", rs=RA, fixed=True), Ins("addiu", rt=SP, rs=SP, imm=FRAME, fixed=True))]
    functions.append(("main", main))
    functions.extend(subs)
    data = [_value(r) for _ in range(DATA_WORDS)]
    regs = [_value(r) for _ in range(32)]
    prog = Program("%s_%d" % (shape, seed), shape, functions, data, regs)
    if not g.hazards:
        remove_hazards(prog)
    return prog


# ---- control flow and hazard removal ------------------------------------------------------------
def successors(prog, base=0x80010000):
    """For each address, the addresses that may execute next (a call's delay slot goes to the
    callee, a return's to every return point of its subroutine)."""
    labels, flat = prog.layout(base)
    at = {a: (ins, slot) for a, ins, slot in flat}
    returns = {}   # subroutine label -> return points
    for a, ins, slot in flat:
        if ins.m in ("jal", "jalr") + LINK_BRANCHES:
            returns.setdefault(ins.label, set()).add(a + 8)
    func_of = {}
    for label, items in prog.functions:
        lo = labels[label]
        func_of[lo] = label
    starts = sorted(func_of)

    def function_at(a):
        f = None
        for s in starts:
            if s <= a:
                f = func_of[s]
        return f

    succ = {}
    for a, ins, slot in flat:
        if not slot:
            if not ins.is_cti:
                succ[a] = {a + 4}
            else:
                succ[a] = {a + 4}
            continue
        cti = at[a - 4][0]
        m = cti.m
        if m in BRANCH2 + BRANCH1:
            succ[a] = {labels[cti.label], a + 4}
        elif m == "j":
            succ[a] = {labels[cti.label]}
        elif m in ("jal", "jalr"):
            succ[a] = {labels[cti.label]}
        elif m in LINK_BRANCHES:
            succ[a] = {labels[cti.label], a + 4}
        elif m == "jr":
            f = function_at(a)
            succ[a] = set(returns.get(f, ())) if f != "main" else set()
        else:
            succ[a] = {a + 4}
    return {a: {s for s in ss if s in at} for a, ss in succ.items()}, at


def hazards(prog):
    """(address of load, address of the instruction after it) for every load whose next
    instruction reads or writes its target."""
    succ, at = successors(prog)
    out = []
    for a, (ins, _) in at.items():
        if not ins.is_load or not ins.rt:
            continue
        for s in succ.get(a, ()):
            if ins.rt in at[s][0].touches():
                out.append((a, s))
    return out


def remove_hazards(prog):
    """Retargets every load whose next instruction touches its target to a register that
    none of its next instructions touch."""
    for _ in range(20):
        found = hazards(prog)
        if not found:
            return
        succ, at = successors(prog)
        for a, _ in found:
            ins = at[a][0]
            used = set()
            for s in succ[a]:
                used |= at[s][0].touches()
            free = [g for g in GENERAL if g not in used and g != ins.rt]
            ins.rt = free[0] if free else 0
            if ins.m in ("lwl", "lwr") and ins.rt == 0:
                ins.m = "lw"
                ins.imm &= ~3
    if hazards(prog):
        raise AssertionError("hazards left in %s" % prog.name)


# ---- batches -------------------------------------------------------------------------------------
LOAD_ADDRESS = 0x80010000
PROGRAM_ALIGN = 0x1000
HEADER_SIZE = 2048


def batch_image(programs, load=LOAD_ADDRESS):
    """One PS-X EXE holding every program, each on pages of its own, behind a driver entry that
    calls them all (the generator finds each program's code from there; a test runs one program
    at a time). Returns the EXE bytes and one manifest line per program."""
    # The driver: jal each program's entry, then return.
    n = len(programs)
    driver_words = 2 * n + 2
    first = (load + 4 * driver_words + PROGRAM_ALIGN - 1) & ~(PROGRAM_ALIGN - 1)
    blobs = []
    lines = []
    a = first
    for p in programs:
        blob, labels = p.image(a)
        blobs.append((a, blob))
        lines.append("%s 0x%08X 0x%08X" % (p.name, a, labels["regs"]))
        a = (a + len(blob) + PROGRAM_ALIGN - 1) & ~(PROGRAM_ALIGN - 1)
    end = a
    image = bytearray(end - load)
    for k, (pa, _) in enumerate(blobs):
        struct.pack_into("<II", image, 8 * k, (3 << 26) | ((pa >> 2) & 0x3FFFFFF), 0)
    struct.pack_into("<II", image, 8 * n, (RA << 21) | 0x08, 0)
    for pa, blob in blobs:
        image[pa - load:pa - load + len(blob)] = blob
    image += bytes(-len(image) % 2048)
    header = bytearray(HEADER_SIZE)
    header[0:8] = b"PS-X EXE"
    struct.pack_into("<IIII", header, 0x10, load, 0, load, len(image))
    struct.pack_into("<II", header, 0x30, 0x801FFF00, 0)
    return bytes(header) + bytes(image), lines
