// How shadows follow values through the CPU: loads, stores, ALU, multiply/divide and
// coprocessor-2 transfers, with the CPU mode's double-precision scalars.
#include <cmath>
#include <utility>

#include "machine/cpu/r3000_opcodes.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_internal.h"

using namespace psx::pgxp;

namespace {

using namespace psx::r3000;

// Standard MIPS fields: 0x24820004 gives op 9, rs 4, rt 2. In LWC2 and SWC2 the rt field names a
// GTE data register instead.
inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline int rs_of(uint32_t w) { return (w >> 21) & 31; }
inline int rt_of(uint32_t w) { return (w >> 16) & 31; }
inline int rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t lo16(uint32_t v) { return v & 0xFFFFu; }
inline uint32_t hi16(uint32_t v) { return v >> 16; }

// A whole-word access: SW/LW, or the partial forms at the offset that moves all four bytes.
inline bool whole_word(uint32_t op, uint32_t addr, uint32_t plain_op, uint32_t left_op, uint32_t right_op) {
    return op == plain_op || (op == left_op && (addr & 3u) == 3u) || (op == right_op && (addr & 3u) == 0u);
}

// ----- loads and stores ---------------------------------------------------------------------

void load(uint32_t instr, uint32_t addr, uint32_t value) {
    // A whole word takes over the memory shadow with its depth and projection, a halfword takes
    // one precise half into x, and other loads leave a plain shadow.
    const int rt = rt_of(instr);
    // Register 0 always reads as zero, so its shadow and scalar are never written, here or in the
    // other rules.
    if (rt == 0) return;
    // Memory holds no scalars, so whatever the register had belongs to its old value and must go
    // before any of the returns below.
    invalidate(g_pgxp.gpr_s[rt]);
    const uint32_t op = op_of(instr);
    PGXPValue& d = g_pgxp.gpr[rt];
    if (whole_word(op, addr, kLw, kLwl, kLwr)) {
        PGXPValue* m = ptr(addr & ~3u);
        if (m && current(*m)) {
            // ptr does not log the shadow as ptr_w does, and validate is about to change it, so an
            // open checkpoint has to be told first.
            if (g_pgxp.ck.depth > 0) ck_note(m);
            // Only the half that differs loses its precision: a shadow of 0x00100020 now read as
            // 0x00100021 keeps y but loses x and the depth.
            validate(*m, value);
            d = *m;
        } else {
            d = plain(value);
        }
        return;
    }
    if (op == kLh || op == kLhu) {
        d = plain(value);
        // The upper half of the result is just sign or zero fill, so it is exact whatever memory
        // holds. This stays the answer when the half itself can't be carried.
        d.y = (int32_t)(value & 0xFFFF0000u);
        d.flags = PGXP_Y_VALID;
        const PGXPValue* m = ptr(addr & ~3u);
        if (!m || !current(*m) || (m->flags & PGXP_UNCLAMPED)) return;
        const bool high = (addr & 2u) != 0;
        const uint32_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
        const uint32_t half = high ? hi16(m->value) : lo16(m->value);
        if (!(m->flags & valid) || half != lo16(value)) return;
        // Either half lands in x, because the loaded halfword sits in the register's low half. The
        // tolerance flag moves along with it, but depth and projection belong to the whole word
        // and are dropped.
        d.x = high ? m->y : m->x;
        const bool tolerant = m->flags & (high ? PGXP_Y_TOLERANT : PGXP_X_TOLERANT);
        d.flags = (uint16_t)(PGXP_X_VALID | PGXP_Y_VALID | (tolerant ? PGXP_X_TOLERANT : 0));
        return;
    }
    // Byte loads and LWL/LWR that merge only part of a word keep no precision.
    d = plain(value);
}

// The shadow of a scalar held with sub-integer precision, when it is close to the integer.
inline bool scalar_window(double scalar, int32_t integer) {
    // Both bounds are exclusive. For the integer 10, scalars 10.75 and 11.9 pass, while 9.0 and
    // 12.0 fail.
    const double d = scalar - integer;
    return d > -1.0 && d < 2.0;
}

void store(uint32_t instr, uint32_t addr, uint32_t value) {
    // Taking the shadow through ptr_w logs it for rollback, so every path below may change it
    // freely.
    PGXPValue* m = ptr_w(addr & ~3u);
    if (!m) return;
    const uint32_t op = op_of(instr);
    const int rt = rt_of(instr);
    if (whole_word(op, addr, kSw, kSwl, kSwr)) {
        PGXPValue& s = g_pgxp.gpr[rt];
        if (rt && current(s)) {
            // Validates the register's own shadow in place, so halves that no longer match are
            // dropped there as well as in the copy.
            validate(s, value);
            *m = s;
        } else {
            *m = plain(value);
        }
        const Scalar& sc = g_pgxp.gpr_s[rt];
        const int32_t iv = (int32_t)value;
        // In CPU mode a matching scalar overrides the shadow just copied. The value must fit in a
        // signed 16-bit half, because only then does the scalar describe x alone with the high
        // half as its sign.
        if (g_pgxp.cpu_mode && rt && current(sc) && sc.integer == value && iv >= -0x8000 && iv <= 0x7FFF &&
            scalar_window(sc.value, iv)) {
            // Floor, not truncation, so that -2.25 belongs to the integer -3. A scalar of 10.75
            // for 10 gives x = 0xAC000 and no tolerance flag; 11.25 for 10 is marked tolerant
            // because its floor is 11.
            const double f = std::floor(sc.value);
            *m = plain(value);
            m->x = (int32_t)std::floor(sc.value * 65536.0);
            m->y = (int32_t)(value & 0xFFFF0000u);
            m->flags = (uint16_t)(PGXP_X_VALID | PGXP_Y_VALID | (f != iv ? PGXP_X_TOLERANT : 0));
        }
        store_ring_append((uint8_t)kSw, addr, value, rt, *m);
        return;
    }
    if (op == kSh) {
        const bool high = (addr & 2u) != 0;
        const uint32_t half = value & 0xFFFFu;
        // A stale shadow is started afresh. The other half is set to zero but claims nothing,
        // since a plain shadow has no flags.
        if (!current(*m)) *m = plain(high ? half << 16 : half);
        m->value = high ? (m->value & 0xFFFFu) | half << 16 : (m->value & 0xFFFF0000u) | half;
        m->flags &= high ? 0xFF91u : 0xFFA2u;
        // The depth belonged to the old pair of halves, so replacing one of them ends it.
        m->z = 0;
        const uint32_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
        const uint32_t tolerant = high ? PGXP_Y_TOLERANT : PGXP_X_TOLERANT;
        // Lets one piece of code write either half. The source is always the register's low half,
        // so x of 16.25 stored at an address with bit 1 set becomes y = 0x104000.
        int32_t& precise = high ? m->y : m->x;
        const Scalar& sc = g_pgxp.gpr_s[rt];
        const PGXPValue& s = g_pgxp.gpr[rt];
        // The scalar is tried first and the register's shadow second. If neither matches the
        // stored half, the half stays without precision.
        if (g_pgxp.cpu_mode && rt && current(sc) && lo16(sc.integer) == half &&
            scalar_window(sc.value, (int16_t)half)) {
            precise = (int32_t)std::floor(sc.value * 65536.0);
            m->flags |= (uint16_t)(valid | (std::floor(sc.value) != (int16_t)half ? tolerant : 0));
        } else if (rt && current(s) && (s.flags & (PGXP_UNCLAMPED | PGXP_X_VALID)) == PGXP_X_VALID &&
                   lo16(s.value) == half) {
            precise = s.x;
            m->flags |= (uint16_t)(valid | ((s.flags & PGXP_X_TOLERANT) ? tolerant : 0));
        }
        store_ring_append((uint8_t)kSh, addr, value, rt, *m);
        return;
    }
    if (op == kSb) {
        // A stale shadow holds nothing a byte could spoil, so it stays stale. Byte stores leave no
        // record in the store ring.
        if (!current(*m)) return;
        // Guest memory is little-endian: a byte at offset 1 replaces bits 8-15.
        const uint32_t shift = (addr & 3u) * 8;
        m->value = (m->value & ~(0xFFu << shift)) | ((value & 0xFFu) << shift);
        m->flags &= (addr & 2u) ? 0xFF91u : 0xFFA2u;
        m->z = 0;
        return;
    }
    m->generation = 0; // partial SWL/SWR: no half is known any more
}

// ----- ALU ------------------------------------------------------------------------------------

// The precise value of one half of an operand: its shadow's when valid and matching, else
// the integer half as 16.16.
struct Half {
    int32_t value;
    bool precise;
    // Means something only when precise is set.
    bool tolerant;
};

Half low_half(const PGXPValue& s, uint32_t v) {
    if (current(s) && (s.flags & PGXP_X_VALID) && !(s.flags & PGXP_UNCLAMPED) && lo16(s.value) == lo16(v))
        return {s.x, true, (s.flags & PGXP_X_TOLERANT) != 0};
    // Going through unsigned puts the half's sign in bit 31: 0xFFF0 becomes -16.0 in 16.16.
    return {(int32_t)(lo16(v) << 16), false, false};
}

Half high_half(const PGXPValue& s, uint32_t v) {
    if (current(s) && (s.flags & PGXP_Y_VALID) && !(s.flags & PGXP_UNCLAMPED) && hi16(s.value) == hi16(v))
        return {s.y, true, (s.flags & PGXP_Y_TOLERANT) != 0};
    return {(int32_t)(v & 0xFFFF0000u), false, false};
}

// A zero z counts as no depth even when its flag is set.
inline bool has_depth(const PGXPValue& s) { return current(s) && (s.flags & PGXP_Z_VALID) && s.z != 0; }
inline bool whole_match(const PGXPValue& s, uint32_t v) {
    return current(s) && (s.flags & 0x03u) == 0x03u && !(s.flags & PGXP_UNCLAMPED) && s.value == v;
}

PGXPValue add_sub(uint32_t result, const PGXPValue& a, uint32_t av, const PGXPValue& b, uint32_t bv, bool sub) {
    PGXPValue out = plain(result);
    if (!g_pgxp.cpu_mode) return out;
    // A carry or borrow between the halves would change the high half by one, which the separate
    // sums below can't show, so such results stay plain. 0x0005 + 0xFFFF is 0x10004 and is
    // refused.
    const int32_t low = sub ? (int32_t)lo16(av) - (int32_t)lo16(bv) : (int32_t)(lo16(av) + lo16(bv));
    if (low < 0 || low > 0xFFFF || (uint32_t)low != lo16(result)) return out;
    const Half ax = low_half(a, av), bx = low_half(b, bv), ay = high_half(a, av), by = high_half(b, bv);
    // One precise half out of four is enough; the others take part as exact integers. With x =
    // 16.25 plus an integer 3, out.x is 0x134000, or 19.25.
    if (!ax.precise && !bx.precise && !ay.precise && !by.precise) return out;
    // Adds as unsigned because signed overflow is undefined in C++, while the guest's sums wrap.
    out.x = (int32_t)(sub ? (uint32_t)ax.value - (uint32_t)bx.value : (uint32_t)ax.value + (uint32_t)bx.value);
    out.y = (int32_t)(sub ? (uint32_t)ay.value - (uint32_t)by.value : (uint32_t)ay.value + (uint32_t)by.value);
    out.flags = PGXP_X_VALID | PGXP_Y_VALID;
    if ((ax.precise && ax.tolerant) || (bx.precise && bx.tolerant)) out.flags |= PGXP_X_TOLERANT;
    if ((ay.precise && ay.tolerant) || (by.precise && by.tolerant)) out.flags |= PGXP_Y_TOLERANT;
    // A depth survives from one operand that carries the whole vertex, when the other adds none.
    if (whole_match(a, av) && has_depth(a) && !has_depth(b)) {
        out.z = a.z;
        out.flags |= PGXP_Z_VALID;
    } else if (!sub && whole_match(b, bv) && has_depth(b) && !has_depth(a)) {
        // Addition is symmetric, so b may bring the depth too. In a subtraction b is the offset
        // and its depth never survives.
        out.z = b.z;
        out.flags |= PGXP_Z_VALID;
    }
    return out;
}

// Whether one half of an operand can be carried through a bitwise operation.
bool carry_field(const PGXPValue* s, uint32_t v, bool high, uint32_t result) {
    // A null operand stands for an immediate, which has no shadow to carry.
    if (!s || !current(*s) || (s->flags & PGXP_UNCLAMPED)) return false;
    const uint32_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
    const uint32_t tolerant = high ? PGXP_Y_TOLERANT : PGXP_X_TOLERANT;
    const uint32_t half = high ? hi16(v) : lo16(v);
    if (!(s->flags & valid) || (high ? hi16(s->value) : lo16(s->value)) != half) return false;
    const int32_t c = (int16_t)half;
    // The distance between the precise value and its integer in 16.16, taken in 64 bits so that it
    // can't overflow.
    const int64_t d = (int64_t)(high ? s->y : s->x) - (int64_t)c * 65536;
    // Tolerant halves may lie more than 1 below to less than 2 above their integer. With
    // preserve_projection, coordinates from -1024 to 1023 get a range of -4 to 5. Otherwise the
    // floor must be the integer itself: for 10, 10.75 passes and 11.25 does not.
    bool inside;
    if (s->flags & tolerant)
        inside = d > -65536 && d < 2 * 65536;
    else if (g_pgxp.preserve_projection && c >= -1024 && c <= 1023)
        inside = d > -4 * 65536 && d < 5 * 65536;
    else
        inside = ((high ? s->y : s->x) >> 16) == c;
    if (!inside) return false;
    const uint32_t rhalf = high ? hi16(result) : lo16(result);
    // The low 11 bits must come through unchanged, but the top five may differ. So 0x0810 masked
    // to 0x0010 still carries.
    return ((rhalf ^ half) & 0x7FFu) == 0;
}

PGXPValue bitwise(uint32_t result, const PGXPValue* a, uint32_t av, const PGXPValue* b, uint32_t bv) {
    PGXPValue out = plain(result);
    const PGXPValue* first = a;
    uint32_t fv = av;
    const PGXPValue* second = b;
    uint32_t sv = bv;
    // Puts an operand with depth first, so that it is the preferred source of both halves and its
    // depth can survive.
    if (!(a && has_depth(*a)) && b && has_depth(*b)) {
        std::swap(first, second);
        std::swap(fv, sv);
    }
    const PGXPValue* low_from = nullptr;
    const PGXPValue* high_from = nullptr;
    for (int pass = 0; pass < 2 && !low_from; ++pass) {
        const PGXPValue* s = pass ? second : first;
        const uint32_t v = pass ? sv : fv;
        if (carry_field(s, v, false, result)) {
            low_from = s;
            // Moves the precise value by as much as the integer half changed: going from 0x0810 to
            // 0x0010 takes 2064.25 to 16.25.
            out.x = (int32_t)((uint32_t)s->x + ((lo16(result) - lo16(v)) << 16));
            out.flags |= PGXP_X_VALID | (s->flags & PGXP_X_TOLERANT);
        }
    }
    // A half that comes out as zero is exact without any source, as when a mask clears it.
    if (!low_from && lo16(result) == 0) {
        out.x = 0;
        out.flags |= PGXP_X_VALID;
    }
    for (int pass = 0; pass < 2 && !high_from; ++pass) {
        const PGXPValue* s = pass ? second : first;
        const uint32_t v = pass ? sv : fv;
        if (carry_field(s, v, true, result)) {
            high_from = s;
            out.y = (int32_t)((uint32_t)s->y + ((hi16(result) - hi16(v)) << 16));
            out.flags |= PGXP_Y_VALID | (s->flags & PGXP_Y_TOLERANT);
        }
    }
    if (!high_from && result < 0x10000u) {
        out.y = 0;
        out.flags |= PGXP_Y_VALID;
    }
    // Depth needs both halves from the same operand. If the other operand has a depth as well,
    // neither is kept.
    if (low_from && low_from == high_from && has_depth(*low_from)) {
        const PGXPValue* other = low_from == first ? second : first;
        if (!(other && has_depth(*other))) {
            out.z = low_from->z;
            out.flags |= PGXP_Z_VALID;
        }
    }
    return out;
}

PGXPValue addiu(uint32_t result, const PGXPValue& s, uint32_t v, int32_t imm) {
    PGXPValue out = plain(result);
    if (!g_pgxp.cpu_mode || !current(s)) return out;
    // As in add_sub, a carry or borrow into the high half gives a plain shadow: 0x0010 - 4 passes,
    // 0x0002 - 4 does not.
    const int32_t low = (int32_t)lo16(v) + imm;
    if (low < 0 || low > 0xFFFF) return out;
    const Half x = low_half(s, v), y = high_half(s, v);
    if (!x.precise && !y.precise) return out;
    // The multiplication is done in unsigned so that a negative immediate wraps as intended: 16.25
    // with -4 becomes 0x0C4000, or 12.25. The high half can stay as it is because no borrow
    // reached it.
    out.x = (int32_t)((uint32_t)imm * 65536u + (uint32_t)x.value);
    out.y = y.value;
    out.flags = PGXP_X_VALID | PGXP_Y_VALID;
    if (x.precise && x.tolerant) out.flags |= PGXP_X_TOLERANT;
    if (y.precise && y.tolerant) out.flags |= PGXP_Y_TOLERANT;
    // Moving x by a constant leaves the vertex's depth in place, but only if both halves and the
    // whole word matched the operand.
    if (x.precise && y.precise && s.value == v && (s.flags & PGXP_Z_VALID)) {
        out.z = s.z;
        out.flags |= PGXP_Z_VALID;
    }
    return out;
}

[[gnu::noinline]] void alu(uint32_t instr, uint32_t result, uint32_t a, uint32_t b) {
    // Works out the shadow and the scalar for the result first and writes both at the end, because
    // S and T refer to live registers and the destination may be one of them.
    const uint32_t op = op_of(instr);
    const uint32_t funct = instr & 0x3Fu;
    const int rs = rs_of(instr), rt = rt_of(instr);
    const PGXPValue& S = g_pgxp.gpr[rs];
    const PGXPValue& T = g_pgxp.gpr[rt];
    const bool cpu = g_pgxp.cpu_mode;

    // Handled before the destination test because these two write HI or LO and encode rd as 0,
    // which would otherwise end the function early.
    if (op == kSpecial && (funct == kMthi || funct == kMtlo)) {
        const int dest = funct == kMthi ? kHi : kLo;
        g_pgxp.gpr[dest] = cpu && rs ? copy_validated(S, a) : plain(a);
        const auto sc = cpu ? reg_scalar(rs, a) : std::nullopt;
        if (sc)
            set_scalar(g_pgxp.gpr_s[dest], *sc, a);
        else
            invalidate(g_pgxp.gpr_s[dest]);
        return;
    }

    const int dest = op == kSpecial ? rd_of(instr) : rt;
    if (dest == 0) return;
    PGXPValue out;
    std::optional<double> scalar;

    if (op == kSpecial) {
        switch (funct) {
            case kAdd:
            case kAddu:
            case kSub:
            case kSubu: {
                const bool sub = funct == kSub || funct == kSubu;
                // With register 0 as an operand this is a move, so the whole shadow with depth and
                // projection is copied, even outside CPU mode. Zero minus rt is a negation and
                // does not qualify.
                if (rt == 0 || (!sub && rs == 0)) {
                    out = rt == 0 ? copy_validated(S, result) : copy_validated(T, result);
                } else {
                    out = add_sub(result, S, a, T, b, sub);
                }
                if (cpu) {
                    // The scalar follows only if the 64-bit sum equals the 32-bit result.
                    // 0x7FFFFFFF + 1 wraps, so a double of 2147483648 would no longer match the
                    // register. At least one operand must bring a scalar from a register other
                    // than 0.
                    const int64_t wide = sub ? (int64_t)(int32_t)a - (int32_t)b : (int64_t)(int32_t)a + (int32_t)b;
                    const auto sa = reg_scalar(rs, a), sb = reg_scalar(rt, b);
                    if (wide == (int32_t)result && ((sa && rs) || (sb && rt))) {
                        const double x = sa ? *sa : (double)(int32_t)a, y = sb ? *sb : (double)(int32_t)b;
                        scalar = sub ? x - y : x + y;
                    }
                }
                break;
            }
            case kOr:
                // OR with register 0 is the usual register move, so the shadow is copied whole and
                // the scalar goes along.
                if (rs == 0 || rt == 0) {
                    out = rs == 0 ? copy_validated(T, result) : copy_validated(S, result);
                    if (cpu) scalar = rs == 0 ? reg_scalar(rt, b) : reg_scalar(rs, a);
                    break;
                }
                out = bitwise(result, &S, a, &T, b);
                break;
            case kAnd:
            case kXor:
            case kNor: out = bitwise(result, &S, a, &T, b); break;
            case kSll:
            case kSllv:
            case kSrl:
            case kSrlv:
            case kSra:
            case kSrav: {
                // a is the shifted register (rt), b the amount.
                const uint32_t amount = b & 31u;
                const bool left = funct == kSll || funct == kSllv;
                out = plain(result);
                // A shift by 16 moves one half exactly into the other, which is how packed
                // coordinates are built and split. Other amounts mix bits across the halves and
                // keep no shadow precision.
                if (cpu && amount == 16 && current(T)) {
                    if (left) {
                        // The vacated low half is zero and therefore exact, even if the old low
                        // half can't be carried up. With x = 16.25, the result has y = 16.25 and x
                        // = 0.
                        out.flags = PGXP_X_VALID;
                        if ((T.flags & PGXP_X_VALID) && !(T.flags & PGXP_UNCLAMPED) && lo16(T.value) == lo16(a)) {
                            out.y = T.x;
                            out.flags = (uint16_t)(0x03u | ((T.flags & PGXP_X_TOLERANT) ? PGXP_Y_TOLERANT : 0));
                        }
                    } else {
                        // The fill in the upper half is taken from the result, so it is right for
                        // both the logical and the arithmetic shift.
                        out.y = (int32_t)(result & 0xFFFF0000u);
                        out.flags = PGXP_Y_VALID;
                        if ((T.flags & PGXP_Y_VALID) && !(T.flags & PGXP_UNCLAMPED) && hi16(T.value) == hi16(a)) {
                            out.x = T.y;
                            out.flags = (uint16_t)(0x03u | ((T.flags & PGXP_Y_TOLERANT) ? PGXP_X_TOLERANT : 0));
                        }
                    }
                }
                if (cpu) {
                    const auto st = reg_scalar(rt, a);
                    // A left shift keeps its scalar only if no bits were lost. A right shift
                    // divides, so 10.5 shifted by one gives 5.25 beside the integer 5. A logical
                    // right shift of a negative number is not a division and gets no scalar.
                    if (st && left && ((int64_t)(int32_t)a << amount) == (int64_t)(int32_t)result)
                        scalar = std::ldexp(*st, (int)amount);
                    else if (st && !left && !(funct != kSra && funct != kSrav && (int32_t)a < 0))
                        scalar = std::ldexp(*st, -(int)amount);
                }
                break;
            }
            case kMfhi:
            case kMflo: {
                const int src = funct == kMfhi ? kHi : kLo;
                // HI and LO shadows travel only in CPU mode; otherwise the result is plain.
                out = cpu ? copy_validated(g_pgxp.gpr[src], result) : plain(result);
                const Scalar& sc = g_pgxp.gpr_s[src];
                if (cpu && current(sc) && sc.integer == result) scalar = sc.value;
                break;
            }
            // Comparisons such as SLT end up here, since a truth value has no position.
            default: out = plain(result); break;
        }
    } else {
        // Sign-extended for the additions; the logical immediates below take the zero-extended
        // form instead.
        const int32_t imm = (int16_t)(instr & 0xFFFFu);
        switch (op) {
            case kAddi:
            case kAddiu:
                // A zero immediate makes this a move, which keeps everything in the source's
                // shadow.
                out = imm == 0 ? copy_validated(S, result) : addiu(result, S, a, imm);
                if (cpu && (int64_t)(int32_t)a + imm == (int64_t)(int32_t)result) {
                    const auto ss = reg_scalar(rs, a);
                    if (ss) scalar = *ss + imm;
                }
                break;
            case kAndi:
            case kOri:
            case kXori: {
                const uint32_t uimm = instr & 0xFFFFu;
                out = bitwise(result, &S, a, nullptr, uimm);
                // Completes a LUI and ORI pair: after LUI 0x0012 and ORI 0x0034, y is 0x00120000
                // and x is 0x00340000, both exact. It needs a zero low half, as otherwise the
                // result would mix in unknown bits.
                if (op == kOri && lo16(a) == 0 && !(out.flags & PGXP_X_VALID)) {
                    out.x = (int32_t)(uimm << 16);
                    out.flags |= PGXP_X_VALID;
                }
                break;
            }
            case kLui:
                out = plain(result);
                out.y = (int32_t)(result & 0xFFFF0000u);
                // The low half of a LUI result is zero, and plain has already set x to 0, so both
                // halves are exact.
                out.flags = PGXP_X_VALID | PGXP_Y_VALID;
                break;
            default: out = plain(result); break;
        }
    }
    // From here S or T may show the new value, so nothing may read the operands after this.
    g_pgxp.gpr[dest] = out;
    if (scalar)
        set_scalar(g_pgxp.gpr_s[dest], *scalar, result);
    else
        invalidate(g_pgxp.gpr_s[dest]);
}

// Whether bitwise() could carry a half of s: a current shadow, not unclamped, with a valid half.
inline bool may_carry(const PGXPValue& s) {
    return current(s) && (s.flags & (PGXP_X_VALID | PGXP_Y_VALID)) && !(s.flags & PGXP_UNCLAMPED);
}

// A bitwise instruction whose operands carry no half: what bitwise() comes to then, the halves
// a zero result half makes exact.
inline void bitwise_uncarried(int dest, uint32_t result) {
    PGXPValue& out = g_pgxp.gpr[dest];
    out = plain(result);
    // Has to agree with the zero-half rules in bitwise. A result of 0x00120000 marks only x as
    // exact; a result of 0 marks both halves. x and y are already 0 from plain.
    if (lo16(result) == 0) out.flags |= PGXP_X_VALID;
    if (result < 0x10000u) out.flags |= PGXP_Y_VALID;
    invalidate(g_pgxp.gpr_s[dest]);
}

// Outside CPU mode most instructions leave a plain shadow whatever their operands carry: for
// them alu's rules come to plain(result) (HI/LO: plain(a)) and no scalar, written here in place
// without the rules' work; so do bitwise ones whose operands carry no half. False for the
// others (moves, a zero immediate, ORI, bitwise work on precise halves).
inline bool alu_plain(uint32_t instr, uint32_t result, uint32_t a) {
    // Correct only outside CPU mode, which psx_pgxp_alu checks first. It has to give the same
    // state as alu, so a change to the rules there must be matched here. True means the
    // instruction is finished, even if nothing was written.
    const uint32_t op = op_of(instr);
    int dest;
    if (op == kSpecial) {
        const uint32_t funct = instr & 0x3Fu;
        switch (funct) {
            case kAdd:
            case kAddu:
                if (rs_of(instr) == 0 || rt_of(instr) == 0) return false; // a move copies its source
                break;
            case kSub:
            case kSubu:
                if (rt_of(instr) == 0) return false;
                break;
            case kSll:
            case kSllv:
            case kSrl:
            case kSrlv:
            case kSra:
            case kSrav:
            case kSlt:
            case kSltu:
            case kMfhi:
            case kMflo: break;
            case kOr:
                if (rs_of(instr) == 0 || rt_of(instr) == 0) return false; // a move copies its source
                [[fallthrough]];
            case kAnd:
            case kXor:
            case kNor:
                // Checked before anything is written, so a false return leaves the registers
                // untouched for alu.
                if (may_carry(g_pgxp.gpr[rs_of(instr)]) || may_carry(g_pgxp.gpr[rt_of(instr)])) return false;
                if (rd_of(instr)) bitwise_uncarried(rd_of(instr), result);
                return true;
            case kMthi:
            case kMtlo: {
                const int hl = funct == kMthi ? kHi : kLo;
                g_pgxp.gpr[hl] = plain(a);
                invalidate(g_pgxp.gpr_s[hl]);
                return true;
            }
            default: return false;
        }
        dest = rd_of(instr);
    } else {
        switch (op) {
            case kAddi:
            case kAddiu:
                if ((instr & 0xFFFFu) == 0) return false; // copies rs
                break;
            case kSlti:
            case kSltiu: break;
            case kAndi:
            case kXori:
                if (may_carry(g_pgxp.gpr[rs_of(instr)])) return false;
                if (rt_of(instr)) bitwise_uncarried(rt_of(instr), result);
                return true;
            // ORI and LUI are among these: both can make halves exact, which a plain shadow would
            // lose.
            default: return false;
        }
        dest = rt_of(instr);
    }
    if (dest == 0) return true;
    g_pgxp.gpr[dest] = plain(result);
    invalidate(g_pgxp.gpr_s[dest]);
    return true;
}

// ----- multiply / divide ------------------------------------------------------------------

void muldiv(uint32_t instr, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b) {
    // Products and quotients have no position, so both shadows are plain in every mode. Only CPU
    // mode goes on to look for a scalar.
    g_pgxp.gpr[kHi] = plain(hi);
    g_pgxp.gpr[kLo] = plain(lo);
    invalidate(g_pgxp.gpr_s[kHi]);
    invalidate(g_pgxp.gpr_s[kLo]);
    if (!g_pgxp.cpu_mode) return;
    const uint32_t funct = instr & 0x3Fu;
    const int rs = rs_of(instr), rt = rt_of(instr);
    const auto sa = reg_scalar(rs, a), sb = reg_scalar(rt, b);
    if (!(sa && rs) && !(sb && rt)) return;
    const bool unsigned_op = funct == kMultu || funct == kDivu;
    // Scalars are worked out from signed values, so an unsigned operation with a top bit set would
    // see the wrong magnitude.
    if (unsigned_op && ((int32_t)a < 0 || (int32_t)b < 0)) return;
    const double x = sa ? *sa : (double)(int32_t)a, y = sb ? *sb : (double)(int32_t)b;
    if (funct == kDiv || funct == kDivu) {
        // Leaves out division by zero, by the integer or by the scalar, and 0x80000000 / -1, whose
        // quotient does not fit in 32 bits.
        if (b == 0 || y == 0.0 || (a == 0x80000000u && b == 0xFFFFFFFFu)) return;
        // Keeps the fraction the integer division loses: 10.5 / 2 gives 5.25 beside LO = 5. HI
        // holds the remainder and gets no scalar.
        set_scalar(g_pgxp.gpr_s[kLo], x / y, lo);
    } else if (funct == kMult || funct == kMultu) {
        // LO must hold the whole product. 0x10000 * 0x10000 leaves LO at 0, so no scalar is kept.
        const bool fits = unsigned_op ? (uint64_t)a * b == lo : (int64_t)(int32_t)a * (int32_t)b == (int32_t)lo;
        if (fits) set_scalar(g_pgxp.gpr_s[kLo], x * y, lo);
    }
}

// ----- coprocessor 2 --------------------------------------------------------------------------

// SXY2 and SXYP mirror each other whichever of the two the CPU wrote.
void mirror_sxy(int reg) {
    // Expects the caller to have written the shadow of reg already; for other registers it does
    // nothing.
    if (reg == kSxyP) g_pgxp.gte_data[kSxy2] = g_pgxp.gte_data[kSxyP];
    if (reg == kSxy2) g_pgxp.gte_data[kSxyP] = g_pgxp.gte_data[kSxy2];
}

void cop2(uint32_t instr, uint32_t value, uint32_t addr) {
    const uint32_t op = op_of(instr);
    const int rt = rt_of(instr), rd = rd_of(instr);
    const bool cpu = g_pgxp.cpu_mode;
    if (op == kLwc2) {
        const PGXPValue* m = ptr(addr & ~3u);
        // Validates a copy and leaves the memory shadow alone, so unlike load() there is nothing
        // to log for a checkpoint.
        g_pgxp.gte_data[rt] = m ? copy_validated(*m, value) : plain(value);
        invalidate(g_pgxp.gte_data_s[rt]);
        mirror_sxy(rt);
        return;
    }
    if (op == kSwc2) {
        PGXPValue* m = ptr_w(addr & ~3u);
        if (!m) return;
        *m = copy_validated(g_pgxp.gte_data[rt], value);
        // The copy made just before carries position, depth and projection into memory, where the
        // vertex queries later look them up by address.
        store_ring_append((uint8_t)kSwc2, addr, value, rt, *m);
        return;
    }
    if (op != kCop2) return;
    switch (rs_of(instr)) {
        case 0: // MFC2
        case 2: // CFC2
        {
            if (rt == 0) return;
            const bool data = rs_of(instr) == 0;
            const PGXPValue& src = data ? g_pgxp.gte_data[rd] : g_pgxp.gte_ctrl[rd];
            const Scalar& ss = data ? g_pgxp.gte_data_s[rd] : g_pgxp.gte_ctrl_s[rd];
            // Data registers pass their shadow on in either mode, control registers only in CPU
            // mode, matching CTC2 below.
            g_pgxp.gpr[rt] = (data || cpu) ? copy_validated(src, value) : plain(value);
            if (cpu && current(ss) && ss.integer == value)
                g_pgxp.gpr_s[rt] = ss;
            else
                invalidate(g_pgxp.gpr_s[rt]);
            return;
        }
        case 4: { // MTC2
            g_pgxp.gte_data[rd] = copy_validated(g_pgxp.gpr[rt], value);
            Scalar& ds = g_pgxp.gte_data_s[rd];
            invalidate(ds);
            // Registers 8-11 are IR0-IR3, which hold signed 16-bit values. A scalar is passed on
            // only if the written value fits, so that it still describes what the register holds.
            if (cpu && rd >= 8 && rd <= 11 && (int32_t)value == (int16_t)value) {
                const Scalar& ss = g_pgxp.gpr_s[rt];
                if (rt && current(ss) && ss.integer == value) ds = ss;
            }
            // Has to follow the write above, because it copies the new shadow to the twin
            // register.
            mirror_sxy(rd);
            return;
        }
        case 6: { // CTC2
            // Outside CPU mode control registers get a plain shadow, so an older precise one can't
            // outlast the write.
            if (cpu) {
                g_pgxp.gte_ctrl[rd] = copy_validated(g_pgxp.gpr[rt], value);
                const Scalar& ss = g_pgxp.gpr_s[rt];
                if (rt && current(ss) && ss.integer == value)
                    g_pgxp.gte_ctrl_s[rd] = ss;
                else
                    invalidate(g_pgxp.gte_ctrl_s[rd]);
            } else {
                g_pgxp.gte_ctrl[rd] = plain(value);
                invalidate(g_pgxp.gte_ctrl_s[rd]);
            }
            return;
        }
        default: return;
    }
}

} // namespace

extern "C" {

const PgxpHookTable g_pgxp_hook_table = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv, psx_pgxp_cop2};

void psx_pgxp_load(CPUState*, uint32_t instr, uint32_t addr, uint32_t value) {
    // While tracking is inactive the hooks leave the shadows as they are, so these can fall behind
    // the guest. Comparing a shadow's value with the word at hand is what catches that later.
    if (g_pgxp_active) load(instr, addr, value);
}

void psx_pgxp_store(CPUState*, uint32_t instr, uint32_t addr, uint32_t value) {
    if (g_pgxp_active) store(instr, addr, value);
}

void psx_pgxp_alu(CPUState*, uint32_t instr, uint32_t result, uint32_t a, uint32_t b) {
    // The quick path is tried only outside CPU mode, since it never produces scalars. Whatever it
    // declines goes through the full rules.
    if (!g_pgxp_active || (!g_pgxp.cpu_mode && alu_plain(instr, result, a))) return;
    alu(instr, result, a, b);
}

void pgxp_test_alu_rules(uint32_t instr, uint32_t result, uint32_t a, uint32_t b) {
    // Skips alu_plain, so the full rules can be run on instructions that the quick path would
    // otherwise take.
    if (g_pgxp_active) alu(instr, result, a, b);
}

void psx_pgxp_muldiv(CPUState*, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t a, uint32_t b) {
    if (g_pgxp_active) muldiv(instr, hi, lo, a, b);
}

void psx_pgxp_cop2(CPUState*, uint32_t instr, uint32_t value, uint32_t addr) {
    if (g_pgxp_active) cop2(instr, value, addr);
}

} // extern "C"
