// NCLIP signs beyond the integer cross product: the precise sign from PGXP, the exact sign
// that widescreen culling sites ask for (with its memo of the last two NCLIPs), the
// projective sign, and the statistics of the guest code that asked.
#include <atomic>
#include <initializer_list>
#include <cmath>

#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/seams/codegen.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"

namespace VAVAdadiz::GTE {

// One slot of a 256-entry hash table. Key 0 marks a free slot; the meaning of the two extra
// counters depends on which table the slot belongs to.
struct NclipStatEntry {
    std::atomic<uint32_t> key{0};
    uint32_t count = 0, counter_a = 0, counter_b = 0, last_frame = 0;
};
NclipStatEntry s_nclip_func[256];
NclipStatEntry s_nclip_site[256];

} // namespace VAVAdadiz::GTE

namespace {

using VAVAdadiz::GTE::NclipStatEntry;

// What one NCLIP left behind for later sign queries. The flags and sign count only while valid is
// set; mac0 lets a query check that it asks about this same NCLIP, and generation ties the entry
// to the state of the correction table.
struct Memo {
    bool valid = false;
    int sign = 0;
    bool native_wide = false;
    bool exact_zero = false;
    int32_t mac0 = 0;
    uint32_t generation = 0;
};

struct NclipSigns {
    Memo current, previous;
    bool exact_switch = true;
    uint32_t func_overflow = 0, site_overflow = 0;
    uint64_t computed = 0, unavailable = 0, disagreements = 0;
};
NclipSigns s_nc;

inline int sign_of(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
inline bool replay() { return VAVAdadiz::GTE::gte_replay_side_effects_active(); }

// Open addressing with linear probing: the top 8 bits of the product choose the first slot, so key
// 1 starts at 0x9E (158), and the walk wraps after 255. The first free slot ends the search and is
// claimed, which works because single entries are never removed. A full table bumps the overflow
// count and returns null.
NclipStatEntry* stat_entry(NclipStatEntry* table, uint32_t& overflow, uint32_t key) {
    uint32_t slot = (key * 0x9E3779B1u) >> 24;
    for (int probe = 0; probe < 256; ++probe, slot = (slot + 1) & 0xFFu) {
        NclipStatEntry& e = table[slot];
        const uint32_t k = e.key.load(std::memory_order_acquire);
        if (k == key) return &e;
        if (k == 0) {
            e.key.store(key, std::memory_order_release);
            return &e;
        }
    }
    ++overflow;
    return nullptr;
}

void record(NclipStatEntry* table, uint32_t& overflow, uint32_t key, int a, int b) {
    NclipStatEntry* e = stat_entry(table, overflow, key);
    if (!e) return;
    ++e->count;
    e->counter_a += (uint32_t)a;
    e->counter_b += (uint32_t)b;
    e->last_frame = (uint32_t)s_frame_count;
}

// Copies used slots in table order, not sorted by count. With a null output it only counts them,
// still stopping at the capacity.
int copy_stats(const NclipStatEntry* table, GteNclipStat* out, int capacity) {
    int n = 0;
    for (int i = 0; i < 256 && n < capacity; ++i) {
        const uint32_t key = table[i].key.load(std::memory_order_acquire);
        if (!key) continue;
        if (out) out[n] = {key, table[i].count, table[i].counter_a, table[i].counter_b, table[i].last_frame};
        ++n;
    }
    return n;
}

// Exact sign from the precise screen positions (step 3).
void exact_sign(const psx::gte::NclipInput& in, int64_t mac0, uint32_t h_eff) {
    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        int32_t px = 0, py = 0;
        // One vertex without a precise position is enough to give up; the memo then stays invalid,
        // as nclip_extend cleared it beforehand.
        if (!pgxp_get_gte_sxy_checked(i, in.sxy[i], 1, &px, &py)) {
            ++s_nc.unavailable;
            return;
        }
        x[i] = px;
        y[i] = py;
    }
    ++s_nc.computed;
    // Same cross product as the integer NCLIP, but on 16.16 positions, so the result is scaled by
    // 2^32 and only its sign is kept.
    const int64_t e = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    Memo& m = s_nc.current;
    m.sign = sign_of(e);
    m.valid = true;
    m.generation = psx::gte::correction_generation();
    bool consistent = true, inside = true, edge = false, on_border = false;
    // Half the projection plane distance, rounded down: 341 gives 170.
    const uint32_t near = (h_eff & ~1u) / 2;
    for (int i = 0; i < 3; ++i) {
        const int32_t sx = (int16_t)(in.sxy[i] & 0xFFFFu), sy = (int16_t)(in.sxy[i] >> 16);
        const int64_t px = x[i] >> 16, py = y[i] >> 16;
        const uint32_t sz = in.sz[i];
        // Screen X saturates at -1024 and 1023. A vertex counts as clamped only if its precise X
        // lies beyond that limit: 1500 stored as 1023 does, an exact 1023 does not.
        const bool at_edge = (sx == 1023 && px > 1023) || (sx == -1024 && px < -1024);
        edge |= at_edge;
        // The precise position must describe the same vertex as the integer one. Whole-pixel Y has
        // to match exactly; X may differ only where it was clamped.
        if (sz < near || sz == 0 || py != sy || px < -4095 || px > 4095 || (px != sx && !at_edge)) consistent = false;
        // Stricter than the depth test above: with a plane distance of 341, a depth of 170 passes
        // there but fails here, because 340 <= 341.
        if (sx < -1023 || sx > 1022 || sy < -1023 || sy > 1022 || 2 * sz <= h_eff) inside = false;
        if (sx == -1024 || sx == 1023 || sy == -1024 || sy == 1023) on_border = true;
    }
    // Set when at least one vertex was clamped in X and all three are otherwise plausible, so the
    // integer sign was taken from a distorted triangle.
    m.native_wide = edge && consistent;
    m.exact_zero = mac0 == 0 && inside && consistent && !edge;
    // An integer zero against a nonzero precise result counts as a disagreement; a precise zero
    // never does.
    const bool disagree = (e > 0 && mac0 <= 0) || (e < 0 && mac0 >= 0);
    if (disagree) ++s_nc.disagreements;
    // Key 0 would look like a free slot, so store addresses 0 and 1 share key 1.
    const uint32_t key = g_debug_last_store_pc < 2 ? 1u : g_debug_last_store_pc;
    record(VAVAdadiz::GTE::s_nclip_func, s_nc.func_overflow, key, disagree ? 1 : 0, on_border ? 1 : 0);
}

} // namespace

namespace psx::gte {

void nclip_clear_exact_zero() { s_nc.current.exact_zero = false; }

// Drops both memos but leaves the switch and the statistics alone.
void nclip_memo_forget() {
    s_nc.current.valid = false;
    s_nc.current.exact_zero = false;
    s_nc.previous.valid = false;
}

// Returns MAC0, possibly with its sign replaced. Replayed or speculative commands skip the precise
// override and leave no valid memo, so they cannot influence later sign queries.
int64_t nclip_extend(const NclipInput& in) {
    int64_t v = in.mac0;
    const bool quiet = replay() || speculating();
    // 1. The precise sign overrides a disagreeing integer sign.
    if (correction_enabled() && !quiet && !psx::machine_codegen_seams.psx_overlay_shadow_diff_active()) {
        int64_t p = 0;
        if (pgxp_gte_nclip_precise(in.sxy[0], in.sxy[1], in.sxy[2], &p) && p != 0 && sign_of(p) != sign_of(v)) {
            const int culling = pgxp_culling();
            if (culling) {
                // Adding 1 before negating keeps the most negative 64-bit value from overflowing.
                const uint64_t mag = p < 0 ? (uint64_t)(-(p + 1)) + 1 : (uint64_t)p;
                int64_t m = 1;
                // Rounds the 32.32 result to the nearest integer and caps it at 31 bits: -1.5
                // becomes -2. Anything under one half stays at magnitude 1, since 0 would lose the
                // sign.
                if (mag >= (uint64_t(1) << 31)) {
                    const uint64_t r = (mag + (uint64_t(1) << 31)) >> 32;
                    m = r > 0x7FFFFFFF ? 0x7FFFFFFF : (int64_t)r;
                }
                v = sign_of(p) * m;
            }
            // The disagreement is noted even when culling is off and the value was left unchanged.
            pgxp_note_nclip(1, culling);
        }
    }
    // 2. Memo shift.
    s_nc.previous = s_nc.current;
    s_nc.previous.valid = s_nc.current.valid && !quiet;
    s_nc.current.mac0 = (int32_t)v;
    s_nc.current.valid = s_nc.current.native_wide = s_nc.current.exact_zero = false;
    // 3. Exact sign.
    if (!quiet && precise_nclip_requested()) exact_sign(in, v, effective_h(in.h));
    // 4. The projective sign of the homogeneous cross product.
    const PoseUse use = pose_use();
    if (use.projective && use.renderer_projective) {
        float r[3][4];
        bool all = true;
        // All three records are needed; the first one missing leaves the value as it is.
        for (int i = 0; i < 3 && all; ++i) all = pgxp_get_gte_projection(i, in.sxy[i], r[i]) != 0;
        if (all) {
            // Rows (x, y, w) with w the third component of the record.
            const double a[3][3] = {
                {r[0][0], r[0][1], r[0][2]}, {r[1][0], r[1][1], r[1][2]}, {r[2][0], r[2][1], r[2][2]}};
            // The determinant of the (x, y, w) rows gives the orientation without dividing by w.
            // Only its sign is used, so an overridden value becomes just 1 or -1.
            const double d = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
            if (d != 0.0 && sign_of(d > 0 ? 1 : -1) != sign_of(v)) v = d > 0 ? 1 : -1;
        }
    }
    return v;
}

} // namespace psx::gte

extern "C" {

void gte_nclip_exact_set_enabled(int on) { s_nc.exact_switch = on != 0; }
int gte_nclip_exact_enabled(void) { return s_nc.exact_switch ? 1 : 0; }

// Answers with the memo's precise sign if the caller's MAC0 is the remembered one, otherwise with
// the integer sign. Site counter A counts signs that were changed, counter B queries that matched
// no memo.
int gte_nclip_exact_sign(int32_t mac0, uint32_t site) {
    const int d = sign_of(mac0);
    int result = d;
    bool matched = false;
    if (s_nc.exact_switch && s_nc.current.valid) {
        matched = mac0 == s_nc.current.mac0;
        result = matched ? s_nc.current.sign : d;
    }
    if (!replay() && !psx::gte::speculating())
        record(VAVAdadiz::GTE::s_nclip_site, s_nc.site_overflow, site, matched && d != result ? 1 : 0, matched ? 0 : 1);
    return result;
}

// Returns 0 and leaves the output untouched unless the memo belongs to this MAC0 and to the
// current correction generation.
static int native_wide(const Memo& m, int32_t mac0, int* sign) {
    if (!m.valid || !m.native_wide || m.mac0 != mac0 || m.generation != psx::gte::correction_generation() || replay() ||
        psx::gte::speculating())
        return 0;
    if (sign) *sign = m.sign;
    return 1;
}

int gte_nclip_native_wide_sign(int32_t mac0, int* sign) { return native_wide(s_nc.current, mac0, sign); }
int gte_nclip_native_wide_previous_sign(int32_t mac0, int* sign) { return native_wide(s_nc.previous, mac0, sign); }

// Tells whether a MAC0 of exactly 0 hides a triangle whose precise sign is positive. The marker it
// relies on can be withdrawn separately through nclip_clear_exact_zero. Site counter A counts
// positive answers, counter B queries that did not qualify.
int gte_nclip_zero_positive(int32_t mac0, uint32_t site) {
    const Memo& m = s_nc.current;
    const bool precise_zero = mac0 == 0 && m.mac0 == 0 && s_nc.exact_switch && psx::gte::precise_nclip_requested() &&
                              m.valid && m.exact_zero && m.generation == psx::gte::correction_generation() &&
                              !replay() && !psx::gte::speculating();
    const bool trusted = precise_zero && !psx::machine_codegen_seams.psx_overlay_shadow_diff_active();
    const int result = trusted && m.sign > 0 ? 1 : 0;
    if (replay()) return result;
    if (!psx::gte::speculating())
        record(VAVAdadiz::GTE::s_nclip_site, s_nc.site_overflow, site, trusted && m.sign > 0 ? 1 : 0, trusted ? 0 : 1);
    return result;
}

int gte_nclip_func_stats(GteNclipStat* out, int capacity) {
    return copy_stats(VAVAdadiz::GTE::s_nclip_func, out, capacity);
}
int gte_nclip_site_stats(GteNclipStat* out, int capacity) {
    return copy_stats(VAVAdadiz::GTE::s_nclip_site, out, capacity);
}

void gte_nclip_precise_stats(uint64_t* computed, uint64_t* unavailable, uint64_t* disagreements) {
    if (computed) *computed = s_nc.computed;
    if (unavailable) *unavailable = s_nc.unavailable;
    if (disagreements) *disagreements = s_nc.disagreements;
}

// Empties both tables and their overflow counts; the computed, unavailable and disagreement totals
// keep running.
void gte_nclip_stats_reset(void) {
    for (auto* t : {VAVAdadiz::GTE::s_nclip_func, VAVAdadiz::GTE::s_nclip_site})
        for (int i = 0; i < 256; ++i) {
            t[i].key.store(0, std::memory_order_release);
            t[i].count = t[i].counter_a = t[i].counter_b = t[i].last_frame = 0;
        }
    s_nc.func_overflow = s_nc.site_overflow = 0;
}

} // extern "C"
