// The GTE's side of PGXP: register writes, the precise projection hand-over, the SXY
// FIFO's shadows, precise NCLIP and MVMVA, and the precise word loads and stores.
#include <cmath>

#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_internal.h"

using namespace psx::pgxp;

namespace {

// The oldest entry drops out and SXYP mirrors the newest. v must not refer to the SXY0 or SXY1
// slot, because both are overwritten before v is read.
void push_fifo(const PGXPValue& v) {
    PGXPValue* d = g_pgxp.gte_data;
    d[kSxy0] = d[kSxy1];
    d[kSxy1] = d[kSxy2];
    d[kSxy2] = v;
    d[kSxyP] = v;
}

inline bool fits44(int64_t v) { return v >= -(int64_t(1) << 43) && v < (int64_t(1) << 43); }
inline int64_t sat(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A coordinate inside the GPU's 11-bit range whose flag bits 11-12 carry its sign may sit
// a few pixels off the integer (projections preserved past truncation).
bool relaxed_window(int32_t c, uint32_t word, bool high) {
    // For c = -5 the word's half must have bits 11-12 set, as 0xFFFB has; 0x07FB holds the same
    // 11-bit coordinate without the sign bits and gets the strict test.
    if (c < -1023 || c > 1022 || !g_pgxp.preserve_projection) return false;
    const uint32_t bits = (word >> (high ? 27 : 11)) & 3u;
    return bits == (c < 0 ? 3u : 0u);
}

bool axis_accepted(int32_t p, int32_t c, uint32_t word, bool high) {
    // The difference is 16.16 in 64 bits, so it can't overflow. The relaxed window admits less
    // than 4 pixels below the integer and less than 5 above.
    const int64_t d = (int64_t)p - (int64_t)c * 65536;
    if (relaxed_window(c, word, high)) return d >= -0x3FFFF && d <= 0x4FFFF;
    // The shift rounds down, so -0.5 belongs to integer -1, not 0.
    return (p >> 16) == c;
}

// Reads a precise matrix or vector element: the halves of a control shadow.
double precise_half(const PGXPValue& s, const Scalar* sc, bool high, int32_t integer) {
    // A live scalar wins if its integer equals the element the GTE used; next comes the matching
    // half of the shadow, and the plain integer is the fallback.
    if (sc && current(*sc) && (int32_t)sc->integer == integer) return sc->value;
    if (!current(s)) return integer;
    const uint32_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
    const uint32_t tolerant = high ? PGXP_Y_TOLERANT : PGXP_X_TOLERANT;
    const uint32_t half = high ? s.value >> 16 : s.value & 0xFFFFu;
    if (!(s.flags & valid) || (int16_t)half != (int16_t)integer) return integer;
    const double p = (high ? s.y : s.x) / 65536.0;
    const double d = p - (int16_t)half;
    // With half = 10, a precise 9.5 passes only when the axis is tolerant, while 10.75 passes
    // either way.
    if (s.flags & tolerant) return d > -1.0 && d < 2.0 ? p : integer;
    return std::floor(p) == (int16_t)half ? p : integer;
}

} // namespace

extern "C" {

void pgxp_gte_reg_written(uint32_t reg, uint32_t value) {
    if (!g_pgxp_active || reg >= 32) return;
    PGXPValue* d = g_pgxp.gte_data;
    // A write to SXYP advances the FIFO, unlike one to SXY0-SXY2, which replaces that entry alone.
    if (reg == kSxyP) {
        push_fifo(plain(value));
        return;
    }
    d[reg] = plain(value);
    if (reg == kSxy2) d[kSxyP] = d[kSxy2];
}

void pgxp_gte_push_sxy(int32_t x, int32_t y, uint16_t z, uint32_t sxy) {
    if (!g_pgxp_active) return;
    count(kProduced);
    PGXPValue v = g_pgxp.gte_data[kSxy2]; // keeps its projection floats
    v.x = x;
    v.y = y;
    v.z = z;
    // All flags are replaced, so the projection and unclamped bits of the previous vertex vanish.
    // pgxp_gte_set_projection and pgxp_gte_mark_unclamped must therefore run after the push. A z
    // of 0 counts as no depth.
    v.flags = (uint16_t)(z ? 0x07u : 0x03u);
    v.value = sxy;
    v.generation = g_pgxp.generation;
    push_fifo(v);
}

void pgxp_gte_set_projection(float px, float py, float pz, float ph) {
    if (!g_pgxp_active || !g_pgxp.projection_tracking) return;
    // Amends the vertex pushed last, then copies it to SXYP to keep the two equal.
    PGXPValue& v = g_pgxp.gte_data[kSxy2];
    v.projection[0] = px;
    v.projection[1] = py;
    v.projection[2] = pz;
    v.projection[3] = ph;
    v.flags |= PGXP_PROJECTION;
    g_pgxp.gte_data[kSxyP] = v;
}

void pgxp_gte_mark_unclamped(float depth) {
    if (!g_pgxp_active) return;
    PGXPValue& v = g_pgxp.gte_data[kSxy2];
    v.flags |= PGXP_UNCLAMPED;
    // The depth takes the place of pz, so a later pgxp_gte_set_projection would overwrite it.
    v.projection[2] = depth;
    g_pgxp.gte_data[kSxyP] = v;
}

void pgxp_gte_op_end(uint32_t funct) {
    if (!g_pgxp.enabled) return;
    // The scalar of MAC0 goes stale after every operation.
    invalidate(g_pgxp.gte_data_s[24]);
    // NCLIP, AVSZ3 and AVSZ4 leave IR and MAC1-MAC3 alone, and MVMVA sets those scalars itself in
    // pgxp_gte_mvmva. After other operations the scalars of IR0-IR3 and MAC1-MAC3 no longer
    // describe the registers.
    if (funct == 0x06 || funct == 0x12 || funct == 0x2D || funct == 0x2E) return;
    for (int r = 8; r <= 11; ++r) invalidate(g_pgxp.gte_data_s[r]);
    for (int r = 25; r <= 27; ++r) invalidate(g_pgxp.gte_data_s[r]);
}

void pgxp_gte_mvmva(const PGXPMvmvaRecord* rec) {
    if (!g_pgxp_active || !rec) return;
    // IR1-IR3 and MAC1-MAC3 get plain shadows, so the early returns below leave no precise value
    // from an earlier operation.
    for (int k = 0; k < 3; ++k) {
        g_pgxp.gte_data[9 + k] = plain((uint32_t)(int32_t)(int16_t)rec->ir[k]);
        g_pgxp.gte_data[25 + k] = plain((uint32_t)rec->mac[k]);
        invalidate(g_pgxp.gte_data_s[9 + k]);
        invalidate(g_pgxp.gte_data_s[25 + k]);
    }
    if (!g_pgxp.cpu_mode || rec->mx > 2 || rec->cv == 2) return;
    // Matrix words start at control register 0 (RT), 8 (LLM) or 16 (LCM), two elements a word.
    const int base = (int)rec->mx * 8;
    double m[9], v[3], t[3] = {0, 0, 0};
    bool any = false;
    for (int i = 0; i < 9; ++i) {
        // Even elements sit in the low half and odd ones in the high half: with mx = 1, element 5
        // is the high half of control register 10.
        const PGXPValue& s = g_pgxp.gte_ctrl[base + i / 2];
        m[i] = precise_half(s, nullptr, i & 1, rec->matrix[i]);
        any |= m[i] != rec->matrix[i];
    }
    for (int i = 0; i < 3; ++i) {
        if (rec->v == 3) {
            v[i] = precise_half(g_pgxp.gte_data[9 + i], &g_pgxp.gte_data_s[9 + i], false, rec->vector[i]);
        } else {
            // VXY words hold x (low) and y (high); VZ its own word.
            const int reg = (int)rec->v * 2 + (i == 2 ? 1 : 0);
            // For v = 1, x and y come from the halves of register 2 and z from register 3.
            v[i] = precise_half(g_pgxp.gte_data[reg], nullptr, i == 1, rec->vector[i]);
        }
        any |= v[i] != rec->vector[i];
    }
    if (rec->cv <= 1) {
        const int treg = rec->cv == 0 ? 5 : 13;
        for (int i = 0; i < 3; ++i) {
            // Undoes the multiplication by 0x1000 so that the value can be compared with the
            // control register's scalar. With cv = 3 this block is skipped and the precise
            // translation stays 0.
            const int32_t integer = (int32_t)(rec->translation[i] / 0x1000);
            const Scalar& sc = g_pgxp.gte_ctrl_s[treg + i];
            t[i] = current(sc) && (int32_t)sc.integer == integer ? sc.value : integer;
            any |= t[i] != integer;
        }
    }
    // With every input equal to its integer, the precise result would add nothing to the plain
    // shadows.
    if (!any) return;
    const double div = rec->shift ? 4096.0 : 1.0;
    for (int k = 0; k < 3; ++k) {
        // The overflow flags of MAC1-MAC3: for k = 1 these are bits 29 (positive) and 26
        // (negative). An overflowed row has no precise counterpart.
        const uint32_t mac_flags = (1u << (30 - k)) | (1u << (27 - k));
        if (rec->flag & mac_flags) continue;
        int64_t integer = rec->translation[k];
        for (int j = 0; j < 3; ++j) integer += (int64_t)rec->matrix[3 * k + j] * rec->vector[j];
        // The row is recomputed from the integers; if it doesn't give the recorded MAC, the
        // precise sum below would be tied to the wrong word.
        if ((int32_t)(integer >> rec->shift) != rec->mac[k]) continue;
        // Same fixed-point scale as the integer sum. A matrix element of 4096 times a vector
        // element of 10.5, with shift 12 and no translation, gives 10.5 where the MAC holds 10.
        const double value = (t[k] * 4096.0 + m[3 * k] * v[0] + m[3 * k + 1] * v[1] + m[3 * k + 2] * v[2]) / div;
        set_scalar(g_pgxp.gte_data_s[25 + k], value, (uint32_t)rec->mac[k]);
        // A limited IR differs from its MAC, so the unlimited value must not be attached to it.
        const bool ir_saturated = rec->flag & (1u << (24 - k));
        if (!ir_saturated && rec->ir[k] == rec->mac[k])
            set_scalar(g_pgxp.gte_data_s[9 + k], value, (uint32_t)(int32_t)rec->ir[k]);
    }
}

int pgxp_project_precise(int64_t sum1, int64_t sum2, int64_t sum3, int32_t shift, int32_t ir1, int32_t ir2,
                         uint32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t ratio_num, int64_t ratio_den,
                         int32_t* x, int32_t* y) {
    // sum3 has 12 fraction bits; requiring at least 0x1000 keeps the depth at 1 or more and the
    // division below away from zero.
    if (shift != 12 || ratio_den <= 0 || sum3 <= 0xFFF) return 0;
    // No register lost anything: both IRs equal their shifted sums, and a sum3 below 0x10000000
    // means a depth of at most 0xFFFF.
    const bool unsaturated = (sum1 >> 12) == ir1 && (sum2 >> 12) == ir2 && sum3 < 0x10000000;
    if (unsaturated) {
        if (sz3 != (uint32_t)(sum3 >> 12)) return 0;
    } else {
        if (!fits44(sum1) || !fits44(sum2) || !fits44(sum3) || !g_pgxp.preserve_projection) return 0;
        // The registers must be exactly what clamping gives: a shifted sum of 40000 has to appear
        // as 0x7FFF. Otherwise the sums don't belong to this vertex.
        if (ir1 != sat(sum1 >> 12, -0x8000, 0x7FFF) || ir2 != sat(sum2 >> 12, -0x8000, 0x7FFF)) return 0;
        if (sz3 != (uint32_t)sat(sum3 >> 12, 0, 0xFFFF)) return 0;
    }
    // The bound of the GTE's own division: with h = 200 a depth of 100 is refused and 101 is
    // accepted.
    if ((int64_t)h >= (sum3 >> 12) * 2) return 0;
    // The 12 fraction bits of the sums cancel, leaving 16.16: h = 256, depth 512 and x = 100 give
    // 50.0, to which the offset is added. The ratio scales x only.
    const double scale = (double)h * 65536.0 / (double)sum3;
    const double lim_lo = -268435456.0, lim_hi = 268435455.0;
    const double fx = scale * (double)sum1 * (double)ratio_num / (double)ratio_den + ofx;
    const double fy = scale * (double)sum2 + ofy;
    // Clamped to -4096 up to just under 4096 pixels before the cast, as converting a double
    // outside the int32_t range is undefined.
    if (x) *x = (int32_t)std::floor(fx < lim_lo ? lim_lo : fx > lim_hi ? lim_hi : fx);
    if (y) *y = (int32_t)std::floor(fy < lim_lo ? lim_lo : fy > lim_hi ? lim_hi : fy);
    return unsaturated ? 1 : 2;
}

int pgxp_ppp_accept(int32_t x, int32_t y, uint32_t sxy) {
    const bool ok =
        axis_accepted(x, (int16_t)(sxy & 0xFFFFu), sxy, false) && axis_accepted(y, (int16_t)(sxy >> 16), sxy, true);
    count(ok ? kPppProduced : kPppWindowFallback);
    return ok ? 1 : 0;
}

int pgxp_accept(int32_t x, int32_t y, int32_t sx, int32_t sy, uint32_t word, uint32_t flags) {
    const int32_t p[2] = {x, y};
    const int32_t c[2] = {sx, sy};
    const uint32_t tol[2] = {PGXP_X_TOLERANT, PGXP_Y_TOLERANT};
    // A preserved unclamped vertex may lie far from its integer, so it skips the truncation test;
    // the tolerance test below still applies.
    if (!((flags & PGXP_UNCLAMPED) && g_pgxp.preserve_projection)) {
        for (int a = 0; a < 2; ++a) {
            const int64_t d = (int64_t)p[a] - (int64_t)c[a] * 65536;
            bool ok;
            if (flags & tol[a])
                ok = d >= -0xFFFF && d <= 0x1FFFF;
            else if (relaxed_window(c[a], word, a == 1))
                ok = d >= -0x3FFFF && d <= 0x4FFFF;
            else
                ok = (p[a] >> 16) == c[a];
            if (!ok) return 1;
        }
    }
    // A negative tolerance switches this test off.
    if (g_pgxp.tolerance >= 0.0f) {
        for (int a = 0; a < 2; ++a) {
            const float d = (float)((int64_t)p[a] - (int64_t)c[a] * 65536) / 65536.0f;
            float dist;
            // A tolerant axis is measured from the span between the integer and the next one: an
            // offset of 0.5 counts as 0 and 1.25 as 0.25. Other axes use the plain distance.
            if (flags & tol[a])
                dist = d < 0.0f ? -d : d > 1.0f ? d - 1.0f : 0.0f;
            else
                dist = std::fabs(d);
            if (dist > g_pgxp.tolerance) return 2;
        }
    }
    return 0;
}

int pgxp_gte_nclip_precise(uint32_t sxy0, uint32_t sxy1, uint32_t sxy2, int64_t* cross) {
    if (!g_pgxp_active) return 0;
    const uint32_t words[3] = {sxy0, sxy1, sxy2};
    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        const PGXPValue& v = g_pgxp.gte_data[kSxy0 + i];
        // One stale, partial or mismatched vertex refuses the whole triangle, since mixing precise
        // and integer corners could change its sign. *cross is then left untouched.
        if (!current(v) || (v.flags & 0x03u) != 0x03u || v.value != words[i]) return 0;
        if (pgxp_accept(v.x, v.y, (int16_t)(words[i] & 0xFFFFu), (int16_t)(words[i] >> 16), words[i], v.flags) != 0)
            return 0;
        x[i] = v.x;
        y[i] = v.y;
    }
    // Both factors are 16.16, so the result has 32 fraction bits. The corners (0,0), (1,0), (0,1)
    // give 1 << 32, with the same sign as the integer NCLIP.
    const int64_t p = (y[2] - y[0]) * (x[1] - x[0]) + (x[0] - x[2]) * (y[1] - y[0]);
    if (cross) *cross = p;
    count(kNclipPrecise);
    return 1;
}

int pgxp_get_gte_sxy(int index, int32_t* x, int32_t* y) { return pgxp_get_gte_sxy_checked(index, 0, 0, x, y); }

int pgxp_get_gte_sxy_checked(int index, uint32_t value, int check, int32_t* x, int32_t* y) {
    // Index 3 is SXYP, the mirror of SXY2.
    if (index < 0 || index > 3) return 0;
    const PGXPValue& v = g_pgxp.gte_data[kSxy0 + index];
    if (!current(v) || (v.flags & 0x03u) != 0x03u) return 0;
    if (check && v.value != value) return 0;
    if (x) *x = v.x;
    if (y) *y = v.y;
    return 1;
}

int pgxp_get_gte_projection(int index, uint32_t value, float out[4]) {
    if (index < 0 || index > 3 || !g_pgxp.enabled || !g_pgxp.projection_tracking) return 0;
    const PGXPValue& v = g_pgxp.gte_data[kSxy0 + index];
    // 0x0B asks for valid x, valid y and the projection bit together.
    if (!current(v) || v.value != value || (v.flags & 0x0Bu) != 0x0Bu) return 0;
    if (out)
        for (int i = 0; i < 4; ++i) out[i] = v.projection[i];
    return 1;
}

void pgxp_store_gte_reg(uint32_t addr, uint32_t reg) {
    if (!g_pgxp_active || reg >= 32) return;
    const PGXPValue& g = g_pgxp.gte_data[reg];
    // A stale register shadow is not copied; the memory word's shadow then stays as it was.
    if (!current(g)) return;
    PGXPValue* m = ptr_w(addr & ~3u);
    if (!m) return;
    *m = g;
    count(kSwc2Stores);
}

int pgxp_store_flagged_gte_sxy(uint32_t addr, uint32_t reg, uint32_t c, uint32_t d) {
    if (!g_pgxp_active || (addr & 3u) || reg < 12 || reg > 15) return 0;
    // The stored word may differ from the register only in bits 11-15 of each half, above the
    // 11-bit coordinate.
    if (((c ^ d) & 0x07FF07FFu) != 0) return 0;
    const PGXPValue& g = g_pgxp.gte_data[reg];
    if (!current(g) || g.value != c || g.z == 0 || (g.flags & 0x07u) != 0x07u) return 0;
    // The precise y moves by the same amount as the integer: if the half goes from 0x0010 to
    // 0x0810, 2048 pixels are added. The range check comes before any write, so a refusal leaves
    // memory's shadow alone.
    const int64_t ny = (int64_t)g.y + ((int64_t)(int16_t)(d >> 16) - (int16_t)(c >> 16)) * 65536;
    if (ny < INT32_MIN || ny > INT32_MAX) return 0;
    PGXPValue* m = ptr_w(addr);
    if (!m) return 0;
    *m = g;
    // Lookups compare against the word in memory, so the shadow has to carry the stored value, not
    // the register's.
    m->value = d;
    m->x = (int32_t)((uint32_t)g.x + ((uint32_t)((int32_t)(int16_t)d - (int16_t)c) << 16));
    m->y = (int32_t)ny;
    return 1;
}

int pgxp_load_precise_word(uint32_t addr, uint32_t value, int32_t* x, int32_t* y, uint16_t* z) {
    if (!g_pgxp.enabled) return 0;
    count(kWordLookups);
    const PGXPValue* m = ptr(addr & ~3u);
    auto miss = [&](Stat stat, uint8_t reason, uint8_t live) {
        count(stat);
        const uint64_t seq = g_pgxp.miss_seq++;
        // The mask works as a modulo only while the ring size is a power of two; the newest record
        // replaces the oldest.
        PgxpWordMissRecord& r = g_miss_ring[seq & (kWordMissRingSize - 1)];
        r = {seq, addr, value, m ? m->value : 0, m ? (uint8_t)m->flags : (uint8_t)0, live, reason, 0};
        return 0;
    };
    if (!m || !current(*m)) return miss(kWordUntracked, 1, 0);
    if (m->value != value) return miss(kWordMismatch, 2, 1);
    if ((m->flags & 0x03u) != 0x03u) return miss(kWordPartial, 3, 1);
    // Written before the depth is judged, so a no_z miss returns 0 yet still delivers x and y,
    // with z = 0. The earlier misses leave the outputs untouched.
    if (x) *x = m->x;
    if (y) *y = m->y;
    if (z) *z = (m->flags & PGXP_Z_VALID) ? m->z : 0;
    if ((m->flags & PGXP_Z_VALID) && m->z) {
        count(kWordHit);
        return 1;
    }
    return miss(kWordNoZ, 4, 1);
}

} // extern "C"
