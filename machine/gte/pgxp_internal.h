// PGXP's state, shared by its source files (tables, rules, queries, checkpoints).
#ifndef VDZ_MACHINE_GTE_PGXP_INTERNAL_H
#define VDZ_MACHINE_GTE_PGXP_INTERNAL_H

#include <cstdint>
#include <optional>

#include "machine/gte/pgxp.h"

namespace psx::pgxp {

constexpr uint32_t kMemoryShadows = 0x440000;
constexpr uint32_t kGpuDmaBase = 0x200000;
constexpr uint32_t kModArenaBase = 0x400000;
constexpr uint32_t kStoreRingSize = 262144;
constexpr uint32_t kTriRingSize = 65536;
constexpr uint32_t kWordMissRingSize = 8192;
constexpr int kHi = 32, kLo = 33;
// GTE data registers of the screen FIFO.
constexpr int kSxy0 = 12, kSxy1 = 13, kSxy2 = 14, kSxyP = 15;

// Indexes into the counters, in the order pgxp_get_stats reports them.
enum Stat {
    kLookups,
    kDataflowHit,
    kFallbackHit,
    kNative,
    kValueMismatch,
    kTruncReject,
    kToleranceReject,
    kDepthOnly,
    kWValid,
    kProduced,
    kSwc2Stores,
    kPppProduced,
    kPppWindowFallback,
    kTriPrecise,
    kTriMixed,
    kTriNative,
    kRectBypass,
    kRectPartial,
    kNclipPrecise,
    kNclipDisagree,
    kNclipCorrected,
    kWordLookups,
    kWordHit,
    kWordUntracked,
    kWordMismatch,
    kWordPartial,
    kWordNoZ,
};

struct Scalar {
    double value;
    uint32_t integer;
    uint32_t generation;
};

struct UndoEntry {
    PGXPValue* shadow;
    uint32_t bit;
    PGXPValue before;
};

struct Checkpoint {
    int depth = 0;
    uint64_t* bitmap = nullptr; // one bit per memory and scratchpad shadow
    UndoEntry* log = nullptr;
    uint32_t log_size = 0, log_capacity = 0;
    bool overflow = false;
    PGXPValue* table = nullptr; // the memory table at begin
    PGXPValue gpr[34], gte_data[32], gte_ctrl[32];
    Scalar gpr_s[34], gte_data_s[32], gte_ctrl_s[32];
    uint32_t generation = 0;
    int suppress_depth = 0;
    bool deferred = false;
};

struct State {
    PGXPValue* memory = nullptr; // kMemoryShadows entries, allocated on first enable
    PGXPValue scratch[256] = {};
    PGXPValue gpr[34] = {};
    PGXPValue gte_data[32] = {};
    PGXPValue gte_ctrl[32] = {};
    Scalar gpr_s[34] = {};
    Scalar gte_data_s[32] = {};
    Scalar gte_ctrl_s[32] = {};
    uint32_t generation = 1;

    bool enabled = false;
    bool cpu_mode = false;
    bool projection_tracking = false;
    float tolerance = 0.5f;
    bool position_fallback = true;
    bool preserve_projection = false;
    bool culling = false;
    int suppress_depth = 0;
    bool deferred = false;
    bool mod_requested = false, mod_cpu_mode = false, mod_culling = false;

    uint64_t stats[PGXP_STAT_COUNT] = {};
    PgxpStoreRecord* store_ring = nullptr;
    uint64_t store_seq = 0;
    uint64_t tri_seq = 0;
    uint64_t miss_seq = 0;
    const uint32_t* trace_pc = nullptr;
    const uint32_t* trace_frame = nullptr;

    Checkpoint ck;
};

extern State g_pgxp;
extern PgxpTriangleRecord g_tri_ring[kTriRingSize];
extern PgxpWordMissRecord g_miss_ring[kWordMissRingSize];

inline bool current(const PGXPValue& v) { return v.generation == g_pgxp.generation; }
inline bool current(const Scalar& s) { return s.generation == g_pgxp.generation; }
inline void count(Stat s) { ++g_pgxp.stats[s]; }

inline PGXPValue plain(uint32_t value) {
    PGXPValue v{};
    v.value = value;
    v.generation = g_pgxp.generation;
    return v;
}

// Brings a current shadow in line with the integer value now read for it.
inline void validate(PGXPValue& v, uint32_t nv) {
    if (!current(v)) return;
    if (nv != v.value) v.flags &= ~(PGXP_PROJECTION | PGXP_UNCLAMPED);
    if (((nv ^ v.value) & 0xFFFFu) && (v.flags & PGXP_X_VALID))
        v.flags &= ~(PGXP_X_VALID | PGXP_Z_VALID | PGXP_X_TOLERANT);
    if (((nv ^ v.value) & 0xFFFF0000u) && (v.flags & PGXP_Y_VALID))
        v.flags &= ~(PGXP_Y_VALID | PGXP_Z_VALID | PGXP_Y_TOLERANT);
    v.value = nv;
}

// A copy of src validated against value, or a plain shadow when src is stale.
inline PGXPValue copy_validated(const PGXPValue& src, uint32_t value) {
    if (!current(src)) return plain(value);
    PGXPValue v = src;
    validate(v, value);
    return v;
}

inline void invalidate(Scalar& s) { s.generation = 0; }
inline void set_scalar(Scalar& s, double value, uint32_t integer) { s = {value, integer, g_pgxp.generation}; }

// The shadow of a guest address, or null when the region has none. The writing form also
// records the shadow for checkpoint rollback.
PGXPValue* ptr(uint32_t addr);
PGXPValue* ptr_w(uint32_t addr);
// Logs a shadow for rollback before it changes (an open checkpoint only).
void ck_note(PGXPValue* shadow);
// Index of a memory shadow (0..kMemoryShadows-1) or scratchpad shadow (kMemoryShadows +
// 0..255), or -1.
int64_t shadow_index(uint32_t addr);

// The live flag: enabled and not suppressed.
void recompute_active();
// P + 1 with the wrap rule (the whole-table clear at 0xFFFFFFFF).
void bump_generation();

// The CPU-mode scalar of register r holding v.
std::optional<double> reg_scalar(int r, uint32_t v);

// Test seam: the next undo-log growth fails as an allocation would.
void fail_next_undo_growth_for_tests();

void store_ring_append(uint8_t opcode, uint32_t addr, uint32_t value, int source_reg, const PGXPValue& dest);

} // namespace psx::pgxp

#endif
