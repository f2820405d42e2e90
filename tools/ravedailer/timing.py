"""The interpreter's cost model, charged instruction by instruction by the generated code.

Every instruction is fetched through the instruction cache (a tag that does not match fills
the line and charges the fill), takes one base cycle unless the selected load credit absorbs
it, takes the credit away from every register it names, and commits the previous load's
credit. Loads charge their access on top; multiply/divide and the GTE keep the cycle their
result is ready. What is known while translating (which registers an instruction names,
whether a load can still be uncommitted, whether the cache line was just fetched) is folded
into the emitted code; the rest is decided at run time on the CPU context's own fields, so
compiled and interpreted code leave the same cycle count and the same credit state.

A straight run of instructions that cannot observe the clock (ALU work and the transfers' own
steps, up to the next load, store, multiply, coprocessor access, trap, join or transfer) is
charged as one (Segment): its line checks, base cycles and credit clearing are one update
whose common case the generator works out from the run's table, and whose other cases a
shared routine steps through from the same table."""

from . import mips

ROLE_RS, ROLE_RT, ROLE_RD, ROLE_RA = 1, 2, 4, 8

# Registers an instruction names, by primary opcode and by SPECIAL function: the
# interpreter's dependency table. Everything not listed names none.
_OP_ROLES = {0x01: ROLE_RS, 0x03: ROLE_RA, 0x0F: ROLE_RT}
_OP_ROLES.update({op: ROLE_RS | ROLE_RT for op in (0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                                   0x28, 0x29, 0x2A, 0x2B, 0x2E)})
_OP_ROLES.update({op: ROLE_RS for op in (0x06, 0x07, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26)})
_SPECIAL_ROLES = {f: ROLE_RT | ROLE_RD for f in (0x00, 0x02, 0x03)}
_SPECIAL_ROLES.update({f: ROLE_RS | ROLE_RT | ROLE_RD
                       for f in (0x04, 0x06, 0x07, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B)})
_SPECIAL_ROLES.update({0x08: ROLE_RS | ROLE_RD, 0x09: ROLE_RS | ROLE_RD, 0x10: ROLE_RD, 0x12: ROLE_RD,
                       0x11: ROLE_RS, 0x13: ROLE_RS})
_SPECIAL_ROLES.update({f: ROLE_RS | ROLE_RT for f in (0x18, 0x19, 0x1A, 0x1B)})

# Instructions whose whole timing is fetch, base cycle, dependencies and commit, and whose
# statements neither read the clock nor leave the straight line: runs of them are folded.
FOLDABLE = frozenset({"sll", "srl", "sra", "sllv", "srlv", "srav", "addu", "subu", "and", "or", "xor", "nor",
                      "slt", "sltu", "nop_special", "addiu", "slti", "sltiu", "andi", "ori", "xori", "lui",
                      "mthi", "mtlo"})

# Loads timed through the load path (LB..LWR); everything else takes the plain step.
TIMED_LOAD_OPS = range(0x20, 0x27)


def reg_mask(i):
    """Bit n set: the instruction names register n (register 0 never counts)."""
    # The word alone decides; the emitter asks several times per instruction.
    mask = _MASKS.get(i.word)
    if mask is None:
        mask = _MASKS[i.word] = _reg_mask(i)
    return mask


_MASKS = {}


def _reg_mask(i):
    roles = _SPECIAL_ROLES.get(i.funct, 0) if i.op == mips.OP_SPECIAL else _OP_ROLES.get(i.op, 0)
    if i.op == mips.OP_REGIMM and (i.rt & 0x1E) == 0x10:
        roles |= ROLE_RA
    mask = 0
    if roles & ROLE_RS:
        mask |= 1 << i.rs
    if roles & ROLE_RT:
        mask |= 1 << i.rt
    if roles & ROLE_RD:
        mask |= 1 << i.rd
    if roles & ROLE_RA:
        mask |= 1 << 31
    return mask & ~1


def _named_regs(mask):
    """The registers of a mask, ascending."""
    regs = _NAMED.get(mask)
    if regs is None:
        regs = _NAMED[mask] = tuple(r for r in range(1, 32) if mask >> r & 1)
    return regs


_NAMED = {}
_CLEAR_TEXT = tuple("ctx->ld_credit[%d] = 0;" % r for r in range(32))


def is_timed_load(i):
    return i.op in TIMED_LOAD_OPS


def mask_text(mask):
    return "0x%08Xu" % mask


# What is known of the credit commit at a point of the code.
ANY = "any"          # a load may be uncommitted: the commit reads its target at run time
TARGET_32 = "t32"    # nothing loaded since the last commit, but that commit may have had a target
IDLE = "idle"        # committing again changes nothing

_COMMIT_STEP = {ANY: (["RD_COMMIT_CREDIT(32u);"], TARGET_32), TARGET_32: (["RD_COMMIT_IDLE();"], IDLE),
                IDLE: ([], IDLE)}
# The commit in the state ANY where no load is known to have gone before: the same, shaped for a
# last load that was committed already.
_JOIN_COMMIT = "RD_COMMIT_JOIN(%du);"
# The same before an instruction that calls nothing out, with the next instruction's idle commit
# in it: nothing before that commit reads what it writes, and the usual way commits idle twice.
_JOIN_COMMIT_AHEAD = "RD_COMMIT_JOIN_AHEAD(%du);"
_LOAD_COMMIT = {ANY: ("RD_COMMIT_CREDIT(%du);", "5u + ((ctx->ld_last_target >> 4) & 2u)"),
                TARGET_32: ("RD_COMMIT_IDLE();", "7u"), IDLE: ("", "7u")}


class Timing:
    """Emission-time knowledge along straight-line code; forgotten at every join and call-out.

    Besides the commit state it keeps the register credit slots known to hold 0 (an
    instruction that names a register has zeroed its slot, and only a credit commit writes a
    non-zero value: into the slot of the target the last load or GTE read left, which
    `targets` names when it is known). Zeroing a slot known to be 0 again is left out, which
    also leaves the host compiler the selected credit's value from one instruction to the
    next. The runtime's own fetch-miss and stall paths only lower credits."""

    def __init__(self):
        self.commit = ANY
        self.loaded = False  # with commit ANY: a load or GTE read is known to have left a target
        self.line_fetched = False
        self.zero = set()
        self.targets = None  # register slots the next commit may write; None: any
        # RD_KNOWN_NO_CREDIT is not worth asking here: a credit commit cleared it since, or the
        # code is not in a loop where it pays (the emitter's learning loops). The base cycles ask
        # the context alone, and learn nothing.
        self.credit_off = True
        # The register of the timed load just emitted, whose fast path leaves RD_KNOWN_FRESH;
        # then the slot the next step's commit of it filled (RD_COMMIT_FRESH), while only an
        # instruction that touches no timing ran since. None otherwise.
        self.fresh = None
        self.fresh_slot = None

    def forget(self):
        """Code the translation cannot see ran (or may have): nothing is known."""
        self.commit = ANY
        self.loaded = False
        self.line_fetched = False
        self.zero = set()
        self.targets = None
        self.credit_off = True
        self.fresh = self.fresh_slot = None

    def copy(self):
        t = Timing()
        t.commit, t.line_fetched, t.zero = self.commit, self.line_fetched, set(self.zero)
        t.loaded = self.loaded
        t.credit_off = self.credit_off
        t.targets = None if self.targets is None else set(self.targets)
        t.fresh, t.fresh_slot = self.fresh, self.fresh_slot
        return t

    def meet(self, other):
        """What holds where control arriving in this state and in other joins: the weaker
        commit, the slots zero on both ways, the targets of either. The joined line counts as
        not fetched (one way may come from another line)."""
        rank = {IDLE: 0, TARGET_32: 1, ANY: 2}
        if rank[other.commit] > rank[self.commit]:
            self.commit = other.commit
        self.loaded = self.loaded or other.loaded
        self.credit_off = self.credit_off and other.credit_off
        self.fresh = self.fresh_slot = None
        self.line_fetched = False
        self.zero &= other.zero
        self.targets = None if self.targets is None or other.targets is None else self.targets | other.targets

    @staticmethod
    def store_refetch(pc, in_delay):
        """A store with the cache isolated rewrites tags, and only its bus path can: that path
        tests the next fetch again itself when it falls in the store's line (the address it
        returns, else None), so the code after the store keeps its line fetched. After a delay
        slot the next fetch lands elsewhere and is tested there."""
        nxt = pc + 4
        return nxt if not in_delay and nxt & 0xF and nxt <= 0x9FFFFFFF else None

    def after_store(self, pc, in_delay):
        if self.store_refetch(pc, in_delay) is None:
            self.line_fetched = False

    def fetch(self, pc):
        """The fetch of pc: tested at a line start, after anything that may have touched the
        cache, and always in the uncached segments; the rest of a fetched line hits."""
        need = not self.line_fetched or (pc & 0xF) == 0 or pc > 0x9FFFFFFF
        self.line_fetched = True
        return ["RD_FETCH(0x%08Xu);" % pc] if need else []

    def deps(self, i):
        zero = self.zero
        return [_CLEAR_TEXT[r] for r in _named_regs(reg_mask(i)) if r not in zero]

    @staticmethod
    def named(i):
        return set(_named_regs(reg_mask(i)))

    def _committed(self, state, loaded):
        """A commit in the given state happened: the slot it wrote may hold a credit now. After
        a known load it is a credit commit, which clears RD_KNOWN_NO_CREDIT (a join's commit
        mostly is not)."""
        if state == ANY and loaded:
            self.credit_off = True
        if state == ANY:
            if self.targets is None:
                self.zero = set()
            else:
                self.zero -= self.targets
        self.targets = set()  # the commit leaves the scratch target

    def foldable(self, i):
        """Whether the step of i (a transfer's own, or a plain FOLDABLE instruction) may join a
        folded run here: a load that may still be uncommitted would move the selected slot."""
        return self.commit != ANY and (i.is_cti or i.name in FOLDABLE)

    def ends_run(self, i):
        """Whether the step of i may close a folded run: any instruction but a timed load (whose
        base cycle belongs to its RAM path) reads the clock only after its step."""
        return self.commit != ANY and not is_timed_load(i)

    def base(self):
        return "RD_BASE();" if self.credit_off else "RD_BASE_K();"

    def fold_step(self, i, seg):
        """The fetch and step of i, added to the run seg instead of emitted."""
        fetch_lines = self.fetch(i.pc)
        deps = self.deps(i)
        commit = _COMMIT_STEP[self.commit][0]
        fresh = self.fresh_slot
        lines = self.step(i)
        seg.add(fetch_lines, i.pc, reg_mask(i), deps, commit, lines, not self.credit_off, fresh)

    def step(self, i):
        """Base cycle, dependencies and commit of an instruction that is not a timed load."""
        state = self.commit
        commit, self.commit = _COMMIT_STEP[state]
        loaded = self.loaded
        fresh, self.fresh, self.fresh_slot = self.fresh, None, None
        if state == ANY and fresh is not None:
            commit = ["RD_COMMIT_FRESH(%du);" % fresh]
            # What the instruction itself does may touch the timing: only plain work keeps it.
            if i.name in FOLDABLE or i.kind in (mips.BRANCH, mips.JUMP):
                self.fresh_slot = fresh
        if state == ANY and not loaded:
            if i.name in FOLDABLE:
                commit, self.commit = [_JOIN_COMMIT_AHEAD % 32], IDLE
            else:
                commit = [_JOIN_COMMIT % 32]
        self.loaded = False
        lines = [self.base()] + self.deps(i) + commit
        self.zero |= self.named(i)
        self._committed(state, loaded)
        return lines

    def load(self, i):
        """The timing steps of a RAM load's fast path with load timing on (C text)."""
        state = self.commit
        commit, extra = _LOAD_COMMIT[state]
        fresh = self.fresh if state == ANY and self.loaded else None
        if state == ANY and not self.loaded:
            commit = _JOIN_COMMIT
        if "%" in commit:
            commit = commit % i.rt
        loaded = self.loaded
        self.commit = ANY  # the load's target (or, with load timing off, nothing) is pending
        self.loaded = True
        deps = self.deps(i)
        off = self.credit_off
        # With load timing off the load neither zeroes nor commits: the target stays as it was.
        before = self.targets
        self._committed(state, loaded)
        self.targets = None if before is None else before | {i.rt}
        self.fresh, self.fresh_slot = i.rt, None
        steps = "RD_RAM_LOAD_STEPS" if off else "RD_RAM_LOAD_STEPS_KQ" if "COMMIT_CREDIT" not in commit \
            and "COMMIT_JOIN" not in commit else "RD_RAM_LOAD_STEPS_K"
        text = "%s(%du, %s, %s)" % (steps, i.rt, " ".join(deps + [commit]) or "(void)0", extra)
        if fresh is not None:
            slot = 0 if fresh == i.rt else fresh
            text = "RD_RAM_LOAD_STEPS_AFTER(%du, %s, %du, %du, %s)" % (
                i.rt, " ".join(deps) or "(void)0", slot, 5 + ((slot >> 4) & 2), text)
        return text + ";"

    def pending_target(self, rt):
        """An instruction left a target to commit (GTE read)."""
        self.commit = ANY
        self.loaded = True
        self.targets = {rt}
        self.fresh = self.fresh_slot = None

    def idle_target(self):
        """An access left the scratch target with a new credit (LWC2)."""
        self.commit = TARGET_32
        self.loaded = False
        self.targets = set()
        self.fresh = self.fresh_slot = None


# A byte as a C string's octal escape.
_OCTAL = tuple("\\%03o" % k for k in range(256))


class Segment:
    """A straight run of instruction steps that nothing between its first and its last can
    observe, charged as one at its start. Each step is the fetch (when its line is entered),
    the base cycle and the clearing of the credits of the registers it names, with no load
    committing in between, so the selected credit slot stays the one it was at the start.

    When every line the run enters hits (a miss touches only its own line, and the run writes
    no tag, so the tags at the start decide every fetch), the selected slot absorbs the base
    cycles up to the step that first clears it (the run's table of first clearing steps, by
    register; all n when no step does) and the run's clearing follows: exactly what n single
    steps leave. Otherwise rd_seg_slow takes the run from the table {n, then per step its
    register mask, then the count of steps that fetch and per such step its index, its PC and
    the registers the steps before it name, then the registers the whole run names}: one by
    one only while the selected credit lasts, line by line after. A run of one step keeps the
    per-instruction form."""

    MAX_STEPS = 255  # the first clearing steps are bytes

    def __init__(self):
        self.steps = []      # (fetch pc or None, register mask)
        self.lines = []      # the same steps in the per-instruction form
        self.commit = []     # the first step's idle commit, which no later step reads
        self.cleared = []    # slots not known to be 0 that a step clears, in order
        self.first = {}      # slot -> the step (from 1) that first clears it
        self.known = False   # whether the run asks RD_KNOWN_NO_CREDIT first
        self.fresh = None    # the slot a load's credit was just committed to (RD_SEG_FRESH)

    def full(self):
        return len(self.steps) >= self.MAX_STEPS

    def add(self, fetch_lines, pc, mask, deps, commit, lines, known=False, fresh=None):
        if not self.steps:
            self.commit = commit
            self.known = known
            self.fresh = fresh
        self.steps.append((pc if fetch_lines else None, mask))
        self.lines += fetch_lines + lines
        for d in deps:
            if d not in self.cleared:
                self.cleared.append(d)
                self.first[int(d[len("ctx->ld_credit["):d.index("]")])] = len(self.steps)

    def text(self):
        if len(self.steps) < 2:
            return self.lines
        n = len(self.steps)
        hits = " & ".join("RD_HIT(0x%08Xu)" % p for p, _ in self.steps if p is not None) or "1"
        table = ", ".join("0x%08Xu" % m for _, m in self.steps)
        fetches, named = [], 0
        for k, (p, m) in enumerate(self.steps):
            if p is not None:
                fetches.append((k, p, named))
            named |= m
        table += ", %du" % len(fetches) + "".join(", %du, 0x%08Xu, 0x%08Xu" % f for f in fetches)
        table += ", 0x%08Xu" % named
        k = "_K" if self.known else ""
        pre = ""
        if self.fresh is not None:
            # The run only ever absorbs the committed 5 here: what it does is known now.
            a = min(5, self.first.get(self.fresh, n) if 0 < self.fresh < 32 else n)
            pre = "if (!RD_SEG_FRESH(%du, %du, %du, %s)) " % (self.fresh, a, n, hits)
        if not self.first:
            return self.commit + ["%sRD_SEG%s(%du, %s, %s);" % (pre, k, n, hits, table)]
        first = [n] * 32
        for r, step in self.first.items():
            first[r] = step
        firsts = "".join([_OCTAL[step] for step in first])
        return self.commit + ['%sRD_SEG_CLEARS%s(%du, %s, "%s", %s);' % (pre, k, n, hits, firsts, table)] + self.cleared
