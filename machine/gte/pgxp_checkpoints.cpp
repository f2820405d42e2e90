// Rollback of PGXP around speculative runs (an undo log of the shadows touched), word
// shadows that native code captures and restores, and the projective render scope.
#include <cstdlib>
#include <cstring>

#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_internal.h"
#include "machine/gte/pgxp_queries.h"

using namespace psx::pgxp;

namespace {

// One bit per shadow that a checkpoint can log: the memory table first, then the 256 scratch
// shadows. The bitmap is allocated as kBitmapBits / 64 words, so the total must stay a multiple of
// 64.
constexpr uint32_t kBitmapBits = kMemoryShadows + 256;
constexpr uint32_t kFirstLogCapacity = 65536;

// Test seam: makes the next undo-log growth fail.
bool s_fail_next_growth = false;

// Doubles the log, so capacities run 65536, 131072 and so on. On failure the old block, its size
// and its entries stay valid, and a rollback can still replay what was logged so far.
bool grow_log() {
    Checkpoint& ck = g_pgxp.ck;
    const uint32_t cap = ck.log_capacity ? ck.log_capacity * 2 : kFirstLogCapacity;
    if (s_fail_next_growth) {
        s_fail_next_growth = false;
        return false;
    }
    // The result goes to a temporary because realloc returns null on failure while the old block
    // lives on; assigning straight to ck.log would lose it.
    void* p = std::realloc(static_cast<void*>(ck.log), (size_t)cap * sizeof(UndoEntry));
    if (!p) return false;
    ck.log = static_cast<UndoEntry*>(p);
    ck.log_capacity = cap;
    return true;
}

uint32_t bit_of(const PGXPValue* v) {
    if (v >= g_pgxp.scratch && v < g_pgxp.scratch + 256) return kMemoryShadows + (uint32_t)(v - g_pgxp.scratch);
    return (uint32_t)(v - g_pgxp.memory);
}

// The address test of word shadows: aligned, below the KSEG2 window, in RAM, the
// scratchpad, the mod arena or the allocated part of the GPU-DMA arena. Returns the
// masked form, or 0xFFFFFFFF.
uint32_t word_shadow_address(uint32_t addr) {
    if ((addr & 3u) || addr >= 0xC0000000u) return 0xFFFFFFFFu;
    const uint32_t p = addr & 0x1FFFFFFFu;
    // RAM mirrors share one shadow: with a mask of 0x1FFFFF, 0x80210000 becomes 0x00210000 and
    // then 0x00010000.
    if (p < 0x00800000u) return p & g_psx_ram_mask;
    if (p >= 0x1F800000u && p < 0x1F800400u) return p;
    if (p >= 0x1F000000u && p < 0x1F100000u) return p;
    if (p < 0x01000000u && psx_mod_gpu_dma_memory_contains(addr, 4)) return p;
    return 0xFFFFFFFFu;
}

int restore(uint32_t target, uint32_t value, const PGXPWordShadow* s, bool relocated) {
    const Checkpoint& ck = g_pgxp.ck;
    // Works only inside an open checkpoint whose log is complete, so that the write can still be
    // undone.
    if (!s || ck.depth <= 0 || ck.overflow) return 0;
    const uint32_t t = word_shadow_address(target);
    const uint32_t a = word_shadow_address(s->address);
    // The recorded address must already be in masked form, as capture writes it.
    if (t == 0xFFFFFFFFu || a == 0xFFFFFFFFu || a != s->address) return 0;
    if (!relocated && t != a) return 0;
    // The word must still hold the captured value, and the capture must belong to the generation
    // the checkpoint started with.
    if (value != s->value || s->live > 1 || s->generation != ck.generation) return 0;
    if (s->live && !g_pgxp.enabled) return 0;
    PGXPValue* m = ptr_w(t);
    // Without a slot there is nothing to clear, so a dead shadow counts as restored, while a live
    // one has nowhere to go.
    if (!m) return s->live ? 0 : 1;
    if (s->live) {
        *m = plain(s->value);
        m->x = s->x;
        m->y = s->y;
        m->z = s->z;
        m->flags = s->flags;
        std::memcpy(m->projection, s->projection, sizeof m->projection);
    } else {
        *m = PGXPValue{};
    }
    return 1;
}

} // namespace

namespace psx::pgxp {

// Must run before the shadow is changed, since it saves the contents as they stand. Only the first
// touch in a checkpoint is logged; later ones find the bit set, so the log keeps the oldest value.
void ck_note(PGXPValue* v) {
    Checkpoint& ck = g_pgxp.ck;
    if (ck.depth <= 0 || !ck.bitmap) return;
    const uint32_t bit = bit_of(v);
    if (bit >= kBitmapBits) return;
    uint64_t& word = ck.bitmap[bit >> 6];
    const uint64_t mask = uint64_t(1) << (bit & 63);
    if (word & mask) return;
    // The change goes on unlogged when the log can't grow. The overflow flag records this, and the
    // outermost rollback then makes every shadow stale.
    if (ck.log_size == ck.log_capacity && !grow_log()) {
        ck.overflow = true;
        return;
    }
    ck.log[ck.log_size++] = {v, bit, *v};
    word |= mask;
}

void fail_next_undo_growth_for_tests() {
    // Outside a checkpoint: drop the log so that the next note has to grow it.
    Checkpoint& ck = g_pgxp.ck;
    // An open checkpoint still needs its entries, so there the log is kept and the failure waits
    // for the next natural growth.
    if (ck.depth == 0) {
        std::free(ck.log);
        ck.log = nullptr;
        ck.log_size = ck.log_capacity = 0;
    }
    s_fail_next_growth = true;
}

} // namespace psx::pgxp

extern "C" {

void pgxp_checkpoint_begin(void) {
    Checkpoint& ck = g_pgxp.ck;
    // Inner checkpoints only count; the state saved by the outermost one is what rollback returns
    // to.
    if (ck.depth++ > 0) return;
    // Allocated once and kept between checkpoints. If that fails, ck_note logs nothing, and the
    // overflow flag makes the rollback discard all shadows instead.
    if (!ck.bitmap) {
        ck.bitmap = static_cast<uint64_t*>(std::calloc(kBitmapBits / 64, sizeof(uint64_t)));
        if (!ck.bitmap) ck.overflow = true;
    }
    ck.log_size = 0;
    ck.table = g_pgxp.memory;
    std::memcpy(ck.gpr, g_pgxp.gpr, sizeof ck.gpr);
    std::memcpy(ck.gte_data, g_pgxp.gte_data, sizeof ck.gte_data);
    std::memcpy(ck.gte_ctrl, g_pgxp.gte_ctrl, sizeof ck.gte_ctrl);
    std::memcpy(ck.gpr_s, g_pgxp.gpr_s, sizeof ck.gpr_s);
    std::memcpy(ck.gte_data_s, g_pgxp.gte_data_s, sizeof ck.gte_data_s);
    std::memcpy(ck.gte_ctrl_s, g_pgxp.gte_ctrl_s, sizeof ck.gte_ctrl_s);
    ck.generation = g_pgxp.generation;
    ck.suppress_depth = g_pgxp.suppress_depth;
    ck.deferred = g_pgxp.deferred;
}

void pgxp_checkpoint_rollback(void) {
    Checkpoint& ck = g_pgxp.ck;
    if (ck.depth <= 0) return;
    if (--ck.depth > 0) return;
    // Each shadow has at most one entry. Clearing just the logged bits readies the bitmap for the
    // next checkpoint without wiping all of it.
    for (uint32_t i = ck.log_size; i-- > 0;) {
        const UndoEntry& e = ck.log[i];
        *e.shadow = e.before;
        ck.bitmap[e.bit >> 6] &= ~(uint64_t(1) << (e.bit & 63));
    }
    ck.log_size = 0;
    std::memcpy(g_pgxp.gpr, ck.gpr, sizeof ck.gpr);
    std::memcpy(g_pgxp.gte_data, ck.gte_data, sizeof ck.gte_data);
    std::memcpy(g_pgxp.gte_ctrl, ck.gte_ctrl, sizeof ck.gte_ctrl);
    std::memcpy(g_pgxp.gpr_s, ck.gpr_s, sizeof ck.gpr_s);
    std::memcpy(g_pgxp.gte_data_s, ck.gte_data_s, sizeof ck.gte_data_s);
    std::memcpy(g_pgxp.gte_ctrl_s, ck.gte_ctrl_s, sizeof ck.gte_ctrl_s);
    // With the old generation back, shadows that were live at the start are live again, even if
    // the generation moved on meanwhile.
    g_pgxp.generation = ck.generation;
    g_pgxp.suppress_depth = ck.suppress_depth;
    g_pgxp.deferred = ck.deferred;
    // The active flag depends on the suppression depth restored above, so it has to be worked out
    // afterwards.
    recompute_active();
    // Here the undo is incomplete or was made for another table. This comes after the generation
    // is restored, which would otherwise cancel the invalidation.
    if (ck.overflow || ck.table != g_pgxp.memory) {
        ck.overflow = false;
        pgxp_invalidate_all();
    }
}

// Returns 1 for any valid address, even without a usable shadow. The record then has live = 0, and
// restoring it clears the target's shadow.
int pgxp_capture_word_shadow(uint32_t addr, uint32_t value, PGXPWordShadow* out) {
    const uint32_t a = word_shadow_address(addr);
    if (!out || a == 0xFFFFFFFFu) return 0;
    const PGXPValue* m = ptr(a);
    *out = {};
    out->address = a;
    out->value = value;
    out->generation = g_pgxp.generation;
    if (m && g_pgxp.enabled && current(*m) && m->value == value) {
        out->live = 1;
        out->x = m->x;
        out->y = m->y;
        out->z = m->z;
        out->flags = m->flags;
        std::memcpy(out->projection, m->projection, sizeof out->projection);
    }
    return 1;
}

int pgxp_restore_word_shadow(uint32_t addr, uint32_t value, const PGXPWordShadow* shadow) {
    return restore(addr, value, shadow, false);
}

int pgxp_restore_relocated_word_shadow(uint32_t addr, uint32_t value, const PGXPWordShadow* shadow) {
    return restore(addr, value, shadow, true);
}

int pgxp_projective_scope_begin(PgxpProjectiveScope* scope) {
    if (!scope || scope->open) return 0;
    scope->previous_enabled = g_pgxp.enabled ? 1 : 0;
    scope->previous_cpu_mode = g_pgxp.cpu_mode ? 1 : 0;
    // Enabling can fail, so the flag is read again; on failure the CPU mode is put back and the
    // scope stays closed.
    if (!g_pgxp.enabled) {
        pgxp_set_enabled(1);
        if (!g_pgxp.enabled) {
            g_pgxp.cpu_mode = scope->previous_cpu_mode != 0;
            return 0;
        }
    }
    g_pgxp.cpu_mode = true;
    scope->open = 1;
    return 1;
}

void pgxp_projective_scope_end(PgxpProjectiveScope* scope) {
    if (!scope || !scope->open) return;
    g_pgxp.cpu_mode = scope->previous_cpu_mode != 0;
    // Tracking is turned off only if this scope turned it on. The shadows are made stale so that
    // none from the scope is believed after a later enable.
    if (!scope->previous_enabled && g_pgxp.enabled) {
        g_pgxp.enabled = false;
        pgxp_invalidate_all();
        recompute_active();
    }
    scope->open = 0;
}

} // extern "C"
