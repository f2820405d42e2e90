"""Function discovery and the shape of each function body."""

from . import mips

# Bodies larger than this are cut: the rest runs through redirects.
MAX_BODY = 200000


def _okay_in_delay_slot(i):
    if i.is_cti or i.kind == mips.UNSUPPORTED:
        return False
    if i.op == mips.OP_SPECIAL and i.funct in (mips.FUNCT_SYSCALL, mips.FUNCT_BREAK):  # they leave the block
        return False
    if i.name == "mtc0" and i.rd in (mips.COP0_SR, mips.COP0_CAUSE):  # may deliver an interrupt right here
        return False
    return True


def constant_before(exe, pc, reg, limit=8):
    """Value of reg just before pc when a LUI/ADDIU/ORI pair shortly before sets it."""
    if reg == 0:
        return 0
    want = reg
    low = None
    a = pc - 4
    steps = 0
    while steps < limit and exe.contains(a):
        i = mips.decode(a, exe.word(a))
        if i.is_cti:
            return None
        writes = _written_reg(i)
        if writes == want:
            if low is None and i.op in (mips.OP_ADDIU, mips.OP_ORI) and i.rs == want:
                low = i.simm if i.op == mips.OP_ADDIU else i.imm
            elif low is None and i.op == mips.OP_ADDIU and i.rs == 0:
                return i.simm & 0xFFFFFFFF
            elif i.op == mips.OP_LUI:
                return ((i.imm << 16) + (low or 0)) & 0xFFFFFFFF
            else:
                return None
        a -= 4
        steps += 1
    return None


def jump_table_targets(exe, pc, reg, limit=12):
    """Targets of a bounded jump table read just before `jr reg`, as compilers emit a switch:
    sltiu t, idx, N ... sll o, idx, 2; lui b, hi; addu b, b, o; lw reg, lo(b). Only a table
    whose size is fixed by the SLTIU bound is read; anything else gives no targets."""
    insns = []
    a = pc - 4
    while len(insns) < limit and exe.contains(a):
        i = mips.decode(a, exe.word(a))
        insns.append(i)
        a -= 4
    load = next((i for i in insns if _written_reg(i) == reg), None)
    if load is None or load.name != "lw":
        return []
    base_reg, lo = load.rs, load.simm
    add = next((i for i in insns if i.pc < load.pc and _written_reg(i) == base_reg), None)
    if add is None or add.name != "addu":
        return []
    hi = None
    scaled = None
    for part in (add.rs, add.rt):
        w = next((i for i in insns if i.pc < add.pc and _written_reg(i) == part), None)
        if w is not None and w.name == "lui":
            hi = w.imm << 16
        elif w is not None and w.name == "sll" and w.sa == 2:
            scaled = w
    if hi is None or scaled is None:
        return []
    index = scaled.rt
    bound = next((i for i in insns if i.pc < scaled.pc and i.name == "sltiu" and i.rs == index), None)
    if bound is None or not 0 < bound.simm <= 4096:
        return []
    table = (hi + lo) & 0xFFFFFFFF
    out = []
    for k in range(bound.simm):
        ent = table + 4 * k
        if not exe.contains(ent):
            return []
        t = exe.word(ent)
        if t % 4 or not exe.contains(t):
            return []
        out.append(t)
    return out


# SPECIAL functions with no rd result (transfers, traps, moves to HI/LO, multiply and divide);
# any other function field, even one with no instruction, may write rd.
_SPECIAL_WITHOUT_RD = frozenset((mips.FUNCT_JR, mips.FUNCT_JALR, mips.FUNCT_SYSCALL, mips.FUNCT_BREAK,
                                 0x11, 0x13, 0x18, 0x19, 0x1A, 0x1B))


def _written_reg(i):
    if i.kind != mips.PLAIN:
        return None
    if i.op == mips.OP_SPECIAL:
        return None if i.funct in _SPECIAL_WITHOUT_RD else i.rd
    if mips.OP_ADDI <= i.op <= mips.OP_LUI or i.op in mips.LOAD_OPS:
        return i.rt
    if i.name == "mfc0":
        return i.rt
    return None


def always_taken(i):
    """A branch whose condition holds whatever the registers: beq r, r and the r0 forms of
    blez and bgez."""
    if i.name == "beq":
        return i.rs == i.rt
    return i.name in ("blez", "bgez") and i.rs == 0


class Function:
    def __init__(self, entry):
        self.entry = entry
        self.insns = {}          # address -> Insn, compiled as its own step
        self.delay = {}          # branch address -> Insn of its delay slot
        self.exits = set()       # addresses left to the runtime (interpreter or outside the image)
        self.tail_exits = set()  # J targets that are other functions
        self.jr_targets = set()  # known targets of register jumps inside the body
        self.calls = set()       # call targets seen
        self.continuations = set()
        self.truncated = False

    def covered(self):
        out = set(self.insns)
        out.update(a + 4 for a in self.delay)
        return out


def explore(exe, entry, entries):
    fn = Function(entry)
    work = [entry]
    seen = set()
    while work:
        a = work.pop()
        if a in seen:
            continue
        seen.add(a)
        if not exe.contains(a) or a % 4:
            fn.exits.add(a)
            continue
        if len(fn.insns) >= MAX_BODY:
            fn.truncated = True
            fn.exits.add(a)
            continue
        i = mips.decode(a, exe.word(a))
        if i.kind == mips.UNSUPPORTED:
            fn.exits.add(a)
            continue
        if not i.is_cti:
            fn.insns[a] = i
            work.append(a + 4)
            continue
        if not exe.contains(a + 4):
            fn.exits.add(a)
            continue
        ds = mips.decode(a + 4, exe.word(a + 4))
        if not _okay_in_delay_slot(ds):
            fn.exits.add(a)
            continue
        fn.insns[a] = i
        fn.delay[a] = ds
        k = i.kind
        if k == mips.BRANCH:
            work.append(i.target)
            if always_taken(i):
                # "b" never falls through: what follows is often data, not this function's code.
                fn.exits.add(a + 8)
            else:
                work.append(a + 8)
        elif k == mips.BRANCH_LINK or k == mips.JUMP_LINK:
            fn.calls.add(i.target)
            fn.continuations.add(a + 8)
            work.append(a + 8)
        elif k == mips.JALR:
            t = constant_before(exe, a, i.rs)
            if t is not None:
                fn.calls.add(t)
            fn.continuations.add(a + 8)
            work.append(a + 8)
        elif k == mips.JUMP:
            if i.target in entries and i.target != entry:
                fn.tail_exits.add(i.target)
            else:
                work.append(i.target)
        elif k == mips.JR and i.rs != 31:
            t = constant_before(exe, a, i.rs)
            targets = [t] if t is not None else jump_table_targets(exe, a, i.rs)
            for t in targets:
                if exe.contains(t) and t % 4 == 0:
                    fn.jr_targets.add(t)
                    work.append(t)
    # A step that is also an exit cannot happen; exits only hold addresses never compiled.
    fn.exits -= set(fn.insns)
    return fn


def discover(exe, extra_entries=()):
    """Entry point, call targets inside the image, fixed point; then final bodies."""
    entries = {exe.entry}
    entries.update(e for e in extra_entries if exe.contains(e) and e % 4 == 0)
    pending = sorted(entries)
    while pending:
        e = pending.pop()
        fn = explore(exe, e, entries)
        for t in sorted(fn.calls):
            if exe.contains(t) and t % 4 == 0 and t not in entries:
                entries.add(t)
                pending.append(t)
    funcs = []
    for e in sorted(entries):
        fn = explore(exe, e, entries)
        if e in fn.exits or e not in fn.insns:
            continue
        funcs.append(fn)
    return funcs
