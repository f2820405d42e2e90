// PGXP's tables, generation, switches, session arming and diagnostics.
#include "machine/gte/pgxp.h"

#include <cstdlib>
#include <cstring>

#include "machine/gte/gte_precision.h"
#include "machine/gte/gte_switches.h"
#include "machine/gte/pgxp_internal.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/seams/devices.h"

extern "C" {
// Derived flag, 1 only while tracking is enabled and no suppression is open. Change the inputs and
// call recompute_active instead of writing it directly.
int32_t g_pgxp_active = 0;
}

namespace psx::pgxp {

State g_pgxp;
PgxpTriangleRecord g_tri_ring[kTriRingSize];
PgxpWordMissRecord g_miss_ring[kWordMissRingSize];

// Maps a guest address to a word index in one shared index space, or -1 where nothing is shadowed.
// Masking off the top three bits makes the segment aliases 0x00001000, 0x80001000 and 0xA0001000
// share an entry.
int64_t shadow_index(uint32_t addr) {
    const uint32_t p = addr & 0x1FFFFFFFu;
    // The RAM mask folds mirrors of main memory onto the same entries.
    if (p < 0x00800000u) return ((p & g_psx_ram_mask) & 0x7FFFFFu) >> 2;
    if (p < 0x01000000u) return kGpuDmaBase + ((p - 0x00800000u) >> 2);
    if (p >= 0x1F000000u && p < 0x1F100000u) return kModArenaBase + ((p - 0x1F000000u) >> 2);
    // The scratchpad's 256 words sit after all other shadows: 0x1F800010 gives kMemoryShadows + 4.
    if (p >= 0x1F800000u && p < 0x1F800400u) return kMemoryShadows + ((p >> 2) & 0xFFu);
    return -1;
}

namespace {
PGXPValue* at_index(int64_t i) {
    if (i < 0) return nullptr;
    // Scratchpad entries live in a fixed array, so they resolve even while the big table is not
    // allocated.
    if (i >= kMemoryShadows) return &g_pgxp.scratch[i - kMemoryShadows];
    return g_pgxp.memory ? &g_pgxp.memory[i] : nullptr;
}
} // namespace

PGXPValue* ptr(uint32_t addr) { return at_index(shadow_index(addr)); }

// Use this instead of ptr when the entry is about to change: an open checkpoint has to be told
// about it before the write.
PGXPValue* ptr_w(uint32_t addr) {
    PGXPValue* v = ptr(addr);
    if (v && g_pgxp.ck.depth > 0) ck_note(v);
    return v;
}

void recompute_active() { g_pgxp_active = g_pgxp.enabled && g_pgxp.suppress_depth == 0 ? 1 : 0; }

// Makes every shadow stale at once without touching the tables, as an entry counts only while its
// generation equals the global one.
void bump_generation() {
    if (g_pgxp.generation != 0xFFFFFFFFu) {
        ++g_pgxp.generation;
        return;
    }
    // Old generations would come back to life: clear everything once.
    if (g_pgxp.ck.depth > 0) g_pgxp.ck.overflow = true;
    if (g_pgxp.memory) std::memset(static_cast<void*>(g_pgxp.memory), 0, sizeof(PGXPValue) * kMemoryShadows);
    std::memset(static_cast<void*>(g_pgxp.scratch), 0, sizeof g_pgxp.scratch);
    std::memset(static_cast<void*>(g_pgxp.gpr), 0, sizeof g_pgxp.gpr);
    std::memset(static_cast<void*>(g_pgxp.gte_data), 0, sizeof g_pgxp.gte_data);
    std::memset(static_cast<void*>(g_pgxp.gte_ctrl), 0, sizeof g_pgxp.gte_ctrl);
    std::memset(static_cast<void*>(g_pgxp.gpr_s), 0, sizeof g_pgxp.gpr_s);
    std::memset(static_cast<void*>(g_pgxp.gte_data_s), 0, sizeof g_pgxp.gte_data_s);
    std::memset(static_cast<void*>(g_pgxp.gte_ctrl_s), 0, sizeof g_pgxp.gte_ctrl_s);
    // Restart at 1, not 0: the cleared entries carry generation 0 and would otherwise all look
    // current.
    g_pgxp.generation = 1;
}

// Finds the precise value behind a CPU register, or nothing. Register 0 is the constant zero. Any
// other shadow must be current and match the integer v, which rejects registers that changed
// without being tracked.
std::optional<double> reg_scalar(int r, uint32_t v) {
    if (r == 0) return 0.0;
    const Scalar& s = g_pgxp.gpr_s[r];
    if (current(s) && s.integer == v) return s.value;
    const PGXPValue& p = g_pgxp.gpr[r];
    // A position entry can stand for a scalar only if v is a zero-extended or sign-extended 16-bit
    // number, with the entry's Y equal to the upper half.
    const bool half = v <= 0xFFFFu || (v >= 0xFFFF8000u);
    if (current(p) && p.value == v && (p.flags & 0x03u) == 0x03u && half && (uint32_t)p.y == (v & 0xFFFF0000u)) {
        double d = p.x / 65536.0;
        // The X part is signed, so a zero-extended 0xC000 is held as -16384 and needs 65536 added
        // to give 49152.
        if (v >= 0x8000u && v <= 0xFFFFu) d += 65536.0;
        return d;
    }
    return std::nullopt;
}

void store_ring_append(uint8_t opcode, uint32_t addr, uint32_t value, int source_reg, const PGXPValue& dest) {
    if (!g_pgxp.store_ring) return;
    const uint64_t seq = g_pgxp.store_seq++;
    // Masking the sequence number works as a modulo only while the ring size is a power of two.
    PgxpStoreRecord& r = g_pgxp.store_ring[seq & (kStoreRingSize - 1)];
    const PGXPValue& src = g_pgxp.gpr[source_reg & 31];
    r.sequence = seq;
    r.frame = g_pgxp.trace_frame ? *g_pgxp.trace_frame : 0;
    r.pc = g_pgxp.trace_pc ? *g_pgxp.trace_pc : 0;
    r.address = addr;
    r.value = value;
    r.opcode = opcode;
    r.source_reg = (uint8_t)source_reg;
    r.source_live = current(src) ? 1 : 0;
    r.reserved = 0;
    r.source_flags = src.flags;
    const bool live = current(dest);
    // Stale destinations report no flags, though their raw coordinates are still recorded.
    r.dest_flags = live ? dest.flags : 0;
    r.dest_x = dest.x;
    r.dest_y = dest.y;
}

} // namespace psx::pgxp

using namespace psx::pgxp;

namespace psx::pgxp {
bool enabled() { return g_pgxp.enabled; }
} // namespace psx::pgxp

extern "C" {

void pgxp_invalidate_word(uint32_t addr) {
    if (!g_pgxp_active) return;
    // Storing even one byte spoils the precise value of the whole word, hence the aligned address.
    // Generation 0 is never current.
    if (PGXPValue* v = ptr_w(addr & ~3u)) v->generation = 0;
}

// While suppressed, the request is only remembered; the outermost pgxp_suppress_end carries it out
// once, however many arrived.
void pgxp_invalidate_all(void) {
    if (g_pgxp.suppress_depth > 0) {
        g_pgxp.deferred = true;
        return;
    }
    bump_generation();
}

void pgxp_suppress_begin(void) {
    ++g_pgxp.suppress_depth;
    recompute_active();
}

void pgxp_suppress_end(void) {
    // An unmatched end is ignored, so the depth cannot go negative.
    if (g_pgxp.suppress_depth <= 0) return;
    if (--g_pgxp.suppress_depth == 0 && g_pgxp.deferred) {
        g_pgxp.deferred = false;
        bump_generation();
    }
    recompute_active();
}

// Allocates the tables on the first enable and keeps them after disabling. The store ring is
// optional, but without the memory table tracking stays off.
void pgxp_set_enabled(int on) {
    bool allocated = false;
    if (on) {
        if (!g_pgxp.store_ring) {
            g_pgxp.store_ring = static_cast<PgxpStoreRecord*>(std::calloc(kStoreRingSize, sizeof(PgxpStoreRecord)));
            allocated = g_pgxp.store_ring != nullptr;
        }
        if (!g_pgxp.memory) {
            g_pgxp.memory = static_cast<PGXPValue*>(std::calloc(kMemoryShadows, sizeof(PGXPValue)));
            if (g_pgxp.memory)
                allocated = true;
            else
                on = 0; // no table, no tracking
        }
    }
    const bool want = on != 0;
    // Repeating the current state does nothing, so live shadows survive it; a fresh allocation
    // still goes through.
    if (!allocated && g_pgxp.enabled == want) return;
    g_pgxp.enabled = want;
    // Memory may have changed untracked while tracking was off, so no older shadow may carry over.
    pgxp_invalidate_all();
    recompute_active();
}

int pgxp_enabled(void) { return g_pgxp.enabled ? 1 : 0; }
int pgxp_active(void) { return g_pgxp_active; }

void pgxp_set_projection_tracking(int on) {
    if (g_pgxp.projection_tracking == (on != 0)) return;
    g_pgxp.projection_tracking = on != 0;
    // Shadows recorded under the other setting must not mix with new ones, so a real change drops
    // them all.
    pgxp_invalidate_all();
}
int pgxp_projection_tracking(void) { return g_pgxp.projection_tracking ? 1 : 0; }

void pgxp_set_cpu_mode(int on) { g_pgxp.cpu_mode = on != 0; }
int pgxp_cpu_mode(void) { return g_pgxp.cpu_mode ? 1 : 0; }
void pgxp_set_tolerance(float tolerance) { g_pgxp.tolerance = tolerance; }
float pgxp_tolerance(void) { return g_pgxp.tolerance; }
void pgxp_set_position_fallback(int on) { g_pgxp.position_fallback = on != 0; }
int pgxp_position_fallback(void) { return g_pgxp.position_fallback ? 1 : 0; }
void pgxp_set_preserve_projection(int on) { g_pgxp.preserve_projection = on != 0; }
int pgxp_preserve_projection(void) { return g_pgxp.preserve_projection ? 1 : 0; }
void pgxp_set_culling(int on) { g_pgxp.culling = on != 0; }
int pgxp_culling(void) { return g_pgxp.culling ? 1 : 0; }

void pgxp_mod_request(int requested, int cpu_mode, int culling) {
    g_pgxp.mod_requested = requested != 0;
    g_pgxp.mod_cpu_mode = cpu_mode != 0;
    g_pgxp.mod_culling = culling != 0;
}

int pgxp_mod_requested(int* cpu_mode, int* culling) {
    if (cpu_mode) *cpu_mode = g_pgxp.mod_cpu_mode ? 1 : 0;
    if (culling) *culling = g_pgxp.mod_culling ? 1 : 0;
    return g_pgxp.mod_requested ? 1 : 0;
}

// Reads the request before clearing it, so it can be taken only once.
int pgxp_mod_request_take(int* cpu_mode, int* culling) {
    const int r = pgxp_mod_requested(cpu_mode, culling);
    pgxp_mod_request(0, 0, 0);
    return r;
}

void psx_pgxp_session_reset(void) { pgxp_mod_request(0, 0, 0); }

// Settles each feature by precedence and applies it. For geometry and texturing, the environment
// wins, then an explicitly given setting, then a mod request or the plain setting. A restricted
// session ignores the plain setting: geometry_correction 1 without geometry_given yields off
// there, but on with it.
int psx_pgxp_session_arm(const PgxpSessionSettings* settings, PgxpSessionDecision* out) {
    const PgxpSessionSettings s = settings ? *settings : PgxpSessionSettings{0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 0, 0, 0};
    const int env_geometry = psx::switches::kGeometryCorrection.get();
    const int env_texturing = psx::switches::kPerspectiveTexturing.get();
    const int env_cpu = psx::switches::kPgxpCpuMode.get();
    const int env_culling = psx::switches::kPgxpCulling.get();
    int mod_cpu = 0, mod_culling = 0;
    // Taken even if the environment ends up deciding, so a request cannot leak into the next
    // session.
    const int mod = pgxp_mod_request_take(&mod_cpu, &mod_culling);
    const bool restricted = s.restricted != 0;

    const bool geometry = env_geometry >= 0  ? env_geometry != 0
                          : s.geometry_given ? s.geometry_correction != 0
                                             : mod || (!restricted && s.geometry_correction);
    const bool texturing = env_texturing >= 0  ? env_texturing != 0
                           : s.texturing_given ? s.perspective_texturing != 0
                                               : mod || (!restricted && s.perspective_texturing);
    bool culling = false;
    // Culling needs geometry correction and no netplay; not even the environment variable gets
    // past that.
    if (!s.netplay && geometry) culling = env_culling >= 0 ? env_culling != 0 : (mod && mod_culling);
    const bool cpu = env_cpu >= 0 ? env_cpu != 0 : (mod && mod_cpu) || (!restricted && s.cpu_mode);

    // Values not marked as given fall back to tolerance 0.5 and position fallback on.
    pgxp_set_tolerance(s.tolerance_given ? s.tolerance : 0.5f);
    pgxp_set_position_fallback(s.fallback_given ? s.position_fallback : 1);
    pgxp_set_preserve_projection(s.preserve_projection);
    pgxp_set_culling(culling);
    gte_geometry_correction_set(geometry);
    psx::machine_gpu_seams.gpu_texture_correction_set(texturing);
    pgxp_set_cpu_mode(cpu);

    // Reports the inputs of the decision, not its outcome; the outcome is the return value.
    if (out) {
        *out = {s.geometry_correction != 0,
                s.perspective_texturing != 0,
                s.cpu_mode != 0,
                env_geometry,
                env_texturing,
                env_cpu,
                env_culling,
                mod,
                mod_cpu,
                mod_culling,
                s.restricted,
                s.netplay,
                s.geometry_given,
                s.texturing_given};
    }
    // One bit per feature: geometry and CPU mode together return 5.
    return (geometry ? 1 : 0) | (texturing ? 2 : 0) | (cpu ? 4 : 0) | (culling ? 8 : 0);
}

void pgxp_get_stats(uint64_t out[PGXP_STAT_COUNT]) {
    if (out) std::memcpy(out, g_pgxp.stats, sizeof g_pgxp.stats);
}

uint64_t pgxp_tri_ring(const PgxpTriangleRecord** base, uint32_t* capacity) {
    if (base) *base = g_tri_ring;
    if (capacity) *capacity = kTriRingSize;
    return g_pgxp.tri_seq;
}

// Returns the number of stores ever recorded, which can exceed the capacity; the newest is at
// (total - 1) modulo capacity. Before the ring is allocated, base is null and both numbers are 0.
uint64_t pgxp_store_ring(const PgxpStoreRecord** base, uint32_t* capacity) {
    if (base) *base = g_pgxp.store_ring;
    if (capacity) *capacity = g_pgxp.store_ring ? kStoreRingSize : 0;
    return g_pgxp.store_ring ? g_pgxp.store_seq : 0;
}

uint64_t pgxp_word_miss_ring(const PgxpWordMissRecord** base, uint32_t* capacity) {
    if (base) *base = g_miss_ring;
    if (capacity) *capacity = kWordMissRingSize;
    return g_pgxp.miss_seq;
}

// Keeps the pointers and reads through them at each recorded store, so they must stay valid as
// long as they are set. Null makes the field read 0.
void pgxp_set_trace_sources(const uint32_t* pc, const uint32_t* frame) {
    g_pgxp.trace_pc = pc;
    g_pgxp.trace_frame = frame;
}

// Looks up one shadow by space: 0 is a guest address, 1 a CPU register entry, 2 a GTE data
// register. Stale entries are returned too, so check live before using the rest; 0 means there is
// no such entry.
int pgxp_debug_shadow(int space, uint32_t key, int* live, uint32_t* value, uint32_t* flags, int32_t* x, int32_t* y,
                      uint16_t* z) {
    const PGXPValue* v = nullptr;
    if (space == 0)
        v = ptr(key & ~3u);
    else if (space == 1 && key < 34)
        v = &g_pgxp.gpr[key];
    else if (space == 2 && key < 32)
        v = &g_pgxp.gte_data[key];
    if (!v) return 0;
    if (live) *live = current(*v) ? 1 : 0;
    if (value) *value = v->value;
    if (flags) *flags = v->flags;
    if (x) *x = v->x;
    if (y) *y = v->y;
    if (z) *z = v->z;
    return 1;
}

void pgxp_test_seed_gte_sxy(int index, uint32_t value, int32_t x, int32_t y, uint16_t z, int live) {
    if (index < 0 || index > 3) return;
    PGXPValue& v = g_pgxp.gte_data[kSxy0 + index];
    // Starts from a plain entry for the packed value, then puts the precise position over it. A z
    // of 0 leaves the depth marked invalid.
    v = plain(value);
    v.x = x;
    v.y = y;
    v.z = z;
    v.flags = (uint16_t)(PGXP_X_VALID | PGXP_Y_VALID | (z ? PGXP_Z_VALID : 0));
    if (!live) v.generation = 0;
}

// The outputs are filled even for a stale entry; only the return value says whether it is current.
int pgxp_test_get_gte_sxy(int index, int32_t* x, int32_t* y, uint16_t* z, uint32_t* flags) {
    if (index < 0 || index > 3) return 0;
    const PGXPValue& v = g_pgxp.gte_data[kSxy0 + index];
    if (x) *x = v.x;
    if (y) *y = v.y;
    if (z) *z = v.z;
    if (flags) *flags = v.flags;
    return current(v) ? 1 : 0;
}

uint32_t pgxp_test_generation(void) { return g_pgxp.generation; }
// Generation 0 is reserved for invalidated entries, so a request for 0 becomes 1.
void pgxp_test_set_generation(uint32_t generation) { g_pgxp.generation = generation ? generation : 1; }
int pgxp_test_suppress_depth(void) { return g_pgxp.suppress_depth; }
int pgxp_test_active(void) { return g_pgxp_active; }

} // extern "C"
