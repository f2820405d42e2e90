// Native dispatch of guest PCs: candidate validation against live RAM, lazy shard loads,
// the miss cache, range mode and the services compiled code calls back into.
#include "codegen/loader/overlay_loader.h"

#include <stdlib.h>
#include <string.h>

#include "codegen/bios/bios_registry.h"
#include "codegen/loader/loader_internal.h"
#include "codegen/seams/debug.h"
#include "machine/seams/debug.h"
#include "machine/cpu/dispatch_state.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/core/checksums.h"
#include "machine/memory/dirty_pages.h"

extern "C" {
void (*g_overlay_flush_pending_cycles)(void) = nullptr;
int32_t g_psx_zad_mode = 0;
}

namespace overlay_internal {

uint32_t s_recovered_n = 0;
static uint32_t s_recovered[256];

namespace {

struct MissEntry {
    uint32_t pc, code_gen, write_gen, load_gen;
};
MissEntry s_lazy_miss_cache[16384];
uint32_t s_write_gen = 1;
uint32_t s_load_gen = 1;

struct RangePcEntry {
    uint32_t key, reg_gen;
    int32_t cand;
};
RangePcEntry s_range_pc_cache[16384];

uint8_t s_taken_out[kPages];
uint8_t s_modtext_page_loads[kPages];

int32_t s_call_stack[64];
int s_call_depth = 0;
uint32_t s_inprogress = 0;

uint64_t s_miss[2][11];
uint64_t s_gen_fastpath, s_crc_checks, s_mismatches, s_invalidations, s_revalidations;
uint64_t s_native_kernel, s_segment_native, s_segment_alias_interp, s_would_run;
uint64_t s_modtext_loads, s_taken_out_events, s_saturated_pages, s_pages_at_limit;
uint64_t s_ci_defer, s_ci_suppress, s_ci_none, s_ci_masked, s_ci_not_needed, s_ci_deliver;
uint32_t s_last_live_crc;
bool s_lazy_attempted;
int32_t s_selfmod_blacklists;
uint32_t s_selfmod_pc, s_selfmod_addr, s_selfmod_len;
uint32_t s_bad_addr, s_bad_value;
uint64_t s_bad_count;
bool s_bad_pending;

int s_modtext_limit = -1;
int s_unit_defer = -1;
int s_unit_irq_defer = -1;

inline bool page_bit(uint32_t (*word)(uint32_t), uint32_t page) { return (word(page >> 5) >> (page & 31)) & 1; }
inline bool page_dirty(uint32_t page) { return page_bit(dirty_ram_get_bitmap_word, page); }
inline bool page_text_modified(uint32_t page) { return page_bit(dirty_ram_text_modified_bitmap_word, page); }

uint32_t le_word(uint32_t phys) {
    uint32_t w;
    memcpy(&w, g_psx_ram + phys, 4);
    return w;
}

bool is_cop_branch(uint32_t w) {
    uint32_t op = w >> 26;
    return op >= 0x10 && op <= 0x13 && ((w >> 21) & 31) == 8;
}
bool is_likely(uint32_t w) {
    uint32_t op = w >> 26;
    return op >= 0x14 && op <= 0x17;
}
bool is_jump_or_branch(uint32_t w) {
    uint32_t op = w >> 26;
    if (op == 0) return (w & 0x3F) == 8 || (w & 0x3F) == 9;
    return op >= 1 && op <= 7;
}

void count_miss(uint32_t phys, int reason, uint32_t seg) {
    ++s_miss[phys < 0x10000 ? 1 : 0][reason];
    if (seg != 0x80000000u) ++s_segment_alias_interp;
}

bool static_page_saturated(uint32_t phys) {
    if (phys >= kRamWindow || phys < 0x10000 || phys >= g_overlay_region_floor) return false;
    uint32_t page = phys >> 12;
    return s_taken_out[page] >= 32 && !page_dirty(page);
}

void modtext_note_taken_out(const NativeCandidate& c) {
    for (int r = 0; r < c.range_count; ++r) {
        uint32_t first = c.range_start[r] >> 12;
        uint32_t last = (uint32_t)(((uint64_t)c.range_start[r] + c.range_len[r] - 1) >> 12);
        for (uint32_t pg = first; pg <= last && pg < kPages; ++pg) {
            if (pg <= 15 || pg >= (g_overlay_region_floor >> 12) || page_dirty(pg) || !page_text_modified(pg)) continue;
            if (s_taken_out[pg] < 32) {
                ++s_taken_out[pg];
                ++s_taken_out_events;
                if (s_taken_out[pg] == 32) ++s_saturated_pages;
            }
        }
    }
}

// Validation of a candidate against live RAM; updates its state.
bool validate(NativeCandidate& c) {
    int32_t sum = ranges_gen_sum(c.range_start, c.range_len, c.range_count);
    if (sum == c.gen_sum && c.state == 1) return false;
    if (sum == c.gen_sum && c.state == 0) {
        ++s_gen_fastpath;
        return true;
    }
    uint32_t live = 0;
    bool in_ram = ranges_live_crc(c.range_start, c.range_len, c.range_count, &live);
    ++s_crc_checks;
    s_last_live_crc = live;
    c.gen_sum = sum;
    bool ok = in_ram && live == c.crc && ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
    if (ok) {
        if (c.state == 1) {
            c.state = 0;
            ++s_revalidations;
            ++s_valid_count;
        }
        return c.state == 0;
    }
    ++s_mismatches;
    if (c.state == 0) {
        ++s_invalidations;
        if (s_valid_count > 0) --s_valid_count;
        modtext_note_taken_out(c);
    }
    if (c.state != 2) c.state = 1;
    return false;
}

bool lazy_man_matches(LazyManifest& lm) {
    const ManifestEntry& m = lm.rec;
    if (!man_structurally_valid(m)) return false;
    uint32_t starts[kMaxRanges];
    for (int k = 0; k < m.range_count; ++k) starts[k] = m.range_start[k] & 0x1FFFFFFFu;
    int32_t sum = ranges_gen_sum(starts, m.range_len, m.range_count);
    if (lm.state != 255 && sum == lm.gen_sum) return lm.state == 0;
    uint32_t live = 0;
    bool ok = ranges_live_crc(starts, m.range_len, m.range_count, &live) && live == m.crc &&
              ranges_delay_slots_hashed(starts, m.range_len, m.range_count);
    lm.gen_sum = sum;
    lm.state = ok ? 0 : 1;
    return ok;
}

bool lazy_has_exact_entry(uint32_t pc) {
    for (int r = s_lazy_entry_head[lazy_bucket(pc)]; r >= 0; r = s_lazy_man[r].next_entry)
        if (s_lazy_man[r].rec.entry == pc) return true;
    return false;
}

bool lazy_load_window_contains(uint32_t seg, uint32_t phys) {
    if (phys < 0x10000 || phys >= g_overlay_region_floor) return true;
    if (phys >= kRamWindow) return false;
    uint32_t page = phys >> 12;
    if (page_dirty(page)) return true;
    return page_text_modified(page) && s_taken_out[page] < 32 && s_modtext_page_loads[page] < modtext_load_limit() &&
           s_initialised && lazy_has_exact_entry(seg | phys);
}

bool miss_cache_hit(uint32_t pc) {
    const MissEntry& e = s_lazy_miss_cache[(pc >> 2) & 0x3FFF];
    return e.pc == pc && e.code_gen == g_dirty_ram_code_gen && e.write_gen == s_write_gen && e.load_gen == s_load_gen;
}

void miss_cache_store(uint32_t pc) {
    s_lazy_miss_cache[(pc >> 2) & 0x3FFF] = {pc, g_dirty_ram_code_gen, s_write_gen, s_load_gen};
}

// Whether a range candidate serves pc (a PC inside its body).
bool range_candidate_matches(int ci, uint32_t seg, uint32_t phys) {
    NativeCandidate& c = s_cand[ci];
    if (c.state == 2 || c.segment != seg) return false;
    bool inside = false;
    uint32_t lowest = 0xFFFFFFFFu;
    for (int r = 0; r < c.range_count; ++r) {
        if (phys >= c.range_start[r] && (uint64_t)phys < (uint64_t)c.range_start[r] + c.range_len[r]) inside = true;
        if (c.range_start[r] < lowest) lowest = c.range_start[r];
    }
    if (!inside || lowest != c.entry || static_page_saturated(phys)) return false;
    return validate(c);
}

int overlay_find_by_range(uint32_t seg, uint32_t phys) {
    uint32_t key = seg | phys;
    RangePcEntry& rc = s_range_pc_cache[(key * 14769u) & 0x3FFF];
    if (rc.key == key && rc.reg_gen == s_reg_gen && rc.cand >= 0 && rc.cand < s_cand_n &&
        range_candidate_matches(rc.cand, seg, phys))
        return rc.cand;
    int best = -1;
    auto consider = [&](int ci) {
        if (!range_candidate_matches(ci, seg, phys)) return;
        if (best < 0 || s_cand[ci].tier_rank > s_cand[best].tier_rank ||
            (s_cand[ci].tier_rank == s_cand[best].tier_rank && ci > best))
            best = ci;
    };
    if (s_range_overflow) {
        for (int ci = 0; ci < s_cand_n; ++ci) consider(ci);
    } else if (phys < kRamWindow) {
        for (int li = s_range_page_head[phys >> 12]; li >= 0; li = s_range_links[li].next)
            consider(s_range_links[li].row);
    }
    if (best >= 0) rc = {key, s_reg_gen, best};
    return best;
}

struct Choice {
    int ci = -1;
    bool better_than(int other) const {
        if (other < 0) return true;
        const ShardCacheEntry &a = s_cache_idx[ci], &b = s_cache_idx[other];
        if (a.tier_rank != b.tier_rank) return a.tier_rank > b.tier_rank;
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return strcmp(a.path, b.path) > 0;
    }
};

bool shard_eligible(int ci, uint32_t seg) {
    const ShardCacheEntry& e = s_cache_idx[ci];
    return e.indexed && !e.tried && !e.suppressed && e.segment == seg && !path_is_loaded(e.path);
}

bool bundle_matches(int ci) {
    for (int r = s_lazy_bundle_head[ci]; r >= 0; r = s_lazy_man[r].next_bundle)
        if (!lazy_man_matches(s_lazy_man[r])) return false;
    return true;
}

uint32_t recovered_region(uint32_t phys) {
    if (phys >= kRamWindow) return phys & ~0xFFFu;
    uint32_t page = phys >> 12;
    uint32_t floor_page = phys < 0x10000 ? 0 : phys < g_overlay_region_floor ? 16 : (g_overlay_region_floor >> 12);
    while (page > floor_page && page_dirty(page - 1) && page_dirty(page)) --page;
    return page << 12;
}

int try_load_region(uint32_t seg, uint32_t phys) {
    if (!loads_allowed()) return 0;
    uint64_t t0 = host_span_begin();
    s_lazy_attempted = true;
    const uint32_t region = recovered_region(phys);
    bool known = false;
    for (uint32_t i = 0; i < s_recovered_n; ++i) known |= s_recovered[i] == region;
    if (!known && s_recovered_n < 256) s_recovered[s_recovered_n++] = region;

    int loaded = 0;
    for (int attempt = 0; attempt < s_cache_n && !loaded; ++attempt) {
        int best_region = -1, best_whole = -1;
        auto offer = [&](int row, bool need_region) {
            LazyManifest& lm = s_lazy_man[row];
            int ci = lm.owner;
            if (!shard_eligible(ci, seg) || !lazy_man_matches(lm)) return;
            bool region_match = (s_cache_idx[ci].region_base & 0x1FFFFFFFu) == region;
            if (need_region && !region_match) return;
            if (region_match && (Choice{ci}).better_than(best_region)) best_region = ci;
            if (!need_region && bundle_matches(ci) && (Choice{ci}).better_than(best_whole)) best_whole = ci;
        };
        const uint32_t pc = seg | phys;
        for (int r = s_lazy_entry_head[lazy_bucket(pc)]; r >= 0; r = s_lazy_man[r].next_entry)
            if (s_lazy_man[r].rec.entry == pc) offer(r, false);
        if (best_region < 0 && phys < kRamWindow) {
            for (int li = s_lazy_page_head[phys >> 12]; li >= 0; li = s_lazy_range_links[li].next) {
                const ManifestEntry& m = s_lazy_man[s_lazy_range_links[li].row].rec;
                bool contains = false;
                for (int k = 0; k < m.range_count && !contains; ++k) {
                    uint32_t s = m.range_start[k] & 0x1FFFFFFFu;
                    contains = phys >= s && (uint64_t)phys < (uint64_t)s + m.range_len[k];
                }
                if (contains) offer(s_lazy_range_links[li].row, true);
            }
        }
        int pick = best_whole >= 0 ? best_whole : best_region;
        if (best_whole >= 0 && best_region >= 0 &&
            s_cache_idx[best_region].tier_rank > s_cache_idx[best_whole].tier_rank)
            pick = best_region;
        if (pick < 0) break;
        char path[kPathCap];
        memcpy(path, s_cache_idx[pick].path, kPathCap);
        if (load_one_dll(path, nullptr) != 0) {
            loaded = 1;
        } else {
            int again = cache_index_find(path);
            if (again >= 0) s_cache_idx[again].tried = 1;
        }
    }
    host_span_end(6, t0, phys);
    return loaded;
}

void native_call(const NativeCandidate& c, CPUState* ctx) {
    const int32_t phase = g_exec_phase;
    void (*const saved)(void) = g_overlay_flush_pending_cycles;
    if (saved) saved();
    g_overlay_flush_pending_cycles = (c.owner >= 0 && c.owner < kMaxLoadedDlls) ? s_dll_flush[c.owner] : nullptr;
    g_exec_phase = 2;
    c.fn(ctx);
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    g_overlay_flush_pending_cycles = saved;
    g_exec_phase = phase;
}

bool ci_budget_allows() {
    if (!s_irq_budget) return true;
    if (s_irq_budget_has_last && psx_cycle_count - s_irq_budget_last < s_irq_budget) return false;
    s_irq_budget_last = psx_cycle_count;
    s_irq_budget_has_last = true;
    return true;
}

// Runs a selected, valid candidate; returns -1 when native code ran, else the miss reason.
int run_selected(CPUState* ctx, uint32_t pc, int ci, uint32_t also_blocked_pc) {
    NativeCandidate& c = s_cand[ci];
    const uint32_t phys = pc & 0x1FFFFFFFu;
    if (c.device_touch) return 4;
    if (!s_native_exec || native_blocked(c.entry) || (also_blocked_pc != c.entry && native_blocked(also_blocked_pc))) {
        ++s_would_run;
        return 5;
    }
    if (tier_hold_active()) {
        witness_dispatch_refused(phys);
        return 5;
    }
    const uint32_t outer = s_inprogress;
    s_inprogress = c.entry;
    note_native_entry();
    const bool pushed = s_call_depth < 64;
    if (pushed) s_call_stack[s_call_depth++] = ci;
    if (phys < 0x10000) ++s_native_kernel;
    ctx->pc = pc;
    native_call(c, ctx);
    if (s_post_pump && ci_budget_allows()) {
        if (ctx->pc)
            psx_check_interrupts_at(ctx, ctx->pc);
        else
            psx_check_interrupts(ctx);
    }
    if (pushed && s_call_depth > 0) --s_call_depth;
    s_inprogress = outer;
    if (s_bad_pending) {
        s_bad_pending = false;
        if (s_native_entries) --s_native_entries;
        if (phys < 0x10000 && s_native_kernel) --s_native_kernel;
        return 8;
    }
    if ((pc & 0xE0000000u) != 0x80000000u) ++s_segment_native;
    return -1;
}

// First valid candidate of seg for phys in chain order; reports whether stale ones exist.
int select_exact(uint32_t seg, uint32_t phys, bool* chain_of_seg, bool* stale_seen) {
    *chain_of_seg = false;
    for (int ci = idx_head(phys); ci >= 0; ci = s_cand[ci].next) {
        NativeCandidate& c = s_cand[ci];
        if (c.segment != seg) continue;
        *chain_of_seg = true;
        if (c.state == 2) continue;
        if (validate(c)) return ci;
    }
    if (*chain_of_seg) *stale_seen = true;
    return -1;
}

} // namespace

int modtext_load_limit() {
    if (s_modtext_limit < 0) {
        const char* v = getenv("PSX_OVERLAY_MODTEXT_LOAD_LIMIT");
        int n = (v && *v) ? atoi(v) : 0;
        s_modtext_limit = (n >= 1 && n <= 255) ? n : 8;
    }
    return s_modtext_limit;
}

bool ranges_in_ram(const uint32_t* starts, const uint32_t* lens, int n) {
    for (int r = 0; r < n; ++r)
        if ((uint64_t)starts[r] + lens[r] > g_psx_ram_size) return false;
    return true;
}

int32_t ranges_gen_sum(const uint32_t* starts, const uint32_t* lens, int n) {
    uint32_t sum = 0;
    for (int r = 0; r < n; ++r)
        if ((uint64_t)starts[r] + lens[r] <= g_psx_ram_size) sum += overlay_watch_pagegen_sum(starts[r], lens[r]);
    return (int32_t)sum;
}

bool ranges_live_crc(const uint32_t* starts, const uint32_t* lens, int n, uint32_t* out) {
    uint32_t crc = 0xFFFFFFFFu;
    for (int r = 0; r < n; ++r) {
        if ((uint64_t)starts[r] + lens[r] > g_psx_ram_size) return false;
        crc = crc32_update(crc, g_psx_ram + starts[r], lens[r]);
    }
    *out = crc ^ 0xFFFFFFFFu;
    return true;
}

bool ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lens, int n) {
    if (n < 1 || n > kMaxRanges) return false;
    for (int r = 0; r < n; ++r) {
        if ((starts[r] & 3) || starts[r] >= kRamWindow || lens[r] < 4 || (lens[r] & 3) ||
            (uint64_t)starts[r] + lens[r] > g_psx_ram_size)
            return false;
    }
    auto in_ranges = [&](uint32_t a) {
        for (int r = 0; r < n; ++r)
            if (a >= starts[r] && (uint64_t)a + 4 <= (uint64_t)starts[r] + lens[r]) return true;
        return false;
    };
    for (int r = 0; r < n; ++r) {
        for (uint32_t off = 0; off < lens[r]; off += 4) {
            const uint32_t a = starts[r] + off, w = le_word(a), op = w >> 26;
            if (is_likely(w) || is_cop_branch(w)) return false;
            if (op == 1) {
                uint32_t rt = (w >> 16) & 31;
                if (rt != 0 && rt != 1 && rt != 16 && rt != 17) return false;
            }
            if (!is_jump_or_branch(w)) continue;
            const uint32_t slot = a + 4;
            if (slot > 0x7FFFFCu || !in_ranges(slot)) return false;
            const uint32_t sw = le_word(slot);
            if (is_jump_or_branch(sw) || is_likely(sw) || is_cop_branch(sw)) return false;
        }
    }
    return true;
}

void advance_load_generation() {
    if (++s_load_gen == 0) {
        memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache);
        s_load_gen = 1;
    }
}

void dispatch_reset() {
    memset(s_range_pc_cache, 0xFF, sizeof s_range_pc_cache);
    s_range_overflow = false;
}

static void dispatch_reset_all() {
    memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache);
    memset(s_range_pc_cache, 0xFF, sizeof s_range_pc_cache);
    s_write_gen = s_load_gen = 1;
    memset(s_taken_out, 0, sizeof s_taken_out);
    memset(s_modtext_page_loads, 0, sizeof s_modtext_page_loads);
    s_call_depth = 0;
    s_inprogress = 0;
    s_recovered_n = 0;
    memset(s_miss, 0, sizeof s_miss);
    s_gen_fastpath = s_crc_checks = s_mismatches = s_invalidations = s_revalidations = 0;
    s_native_kernel = s_segment_native = s_segment_alias_interp = s_would_run = 0;
    s_modtext_loads = s_taken_out_events = s_saturated_pages = s_pages_at_limit = 0;
    s_ci_defer = s_ci_suppress = s_ci_none = s_ci_masked = s_ci_not_needed = s_ci_deliver = 0;
    s_last_live_crc = 0;
    s_lazy_attempted = false;
    s_selfmod_blacklists = 0;
    s_selfmod_pc = s_selfmod_addr = s_selfmod_len = 0;
    s_bad_addr = s_bad_value = 0;
    s_bad_count = 0;
    s_bad_pending = false;
    s_modtext_limit = s_unit_defer = s_unit_irq_defer = -1;
    g_psx_zad_mode = 0;
    g_overlay_flush_pending_cycles = nullptr;
}

static bool s_tables_ready = false;

// The index tables use -1 for empty, which static zero-initialisation does not give.
void tables_first_use() {
    if (s_tables_ready) return;
    loading_reset();
    cache_reset();
    dispatch_reset_all();
    s_tables_ready = true;
}

} // namespace overlay_internal

using namespace overlay_internal;

namespace psx {
void overlay_loader_reset_for_tests() {
    loading_reset();
    cache_reset();
    switches_reset();
    dispatch_reset_all();
    s_tables_ready = true;
    s_initialised = false;
}
} // namespace psx

extern "C" {

int overlay_loader_dispatch(CPUState* ctx, uint32_t pc) {
    if (!s_initialised) return 0;
    const uint32_t seg = pc & 0xE0000000u, phys = pc & 0x1FFFFFFFu;
    if (static_page_saturated(phys)) {
        count_miss(phys, 9, seg);
        return 0;
    }
    if (tier_hold_active()) {
        witness_dispatch_refused(phys);
        count_miss(phys, 5, seg);
        return 0;
    }
    if (seg != 0 && seg != 0x80000000u && seg != 0xA0000000u) {
        count_miss(phys, 3, seg);
        return 0;
    }
    const bool in_window = lazy_load_window_contains(seg, phys);
    if (in_window && miss_cache_hit(pc)) {
        count_miss(phys, 0, seg);
        return 0;
    }
    bool stale_seen = false;
    for (int pass = 0; pass < 2; ++pass) {
        bool chain = false;
        int ci = select_exact(seg, phys, &chain, &stale_seen);
        if (ci >= 0) {
            int why = run_selected(ctx, pc, ci, s_cand[ci].entry);
            if (why < 0) return 1;
            count_miss(phys, why, seg);
            return 0;
        }
        if (g_psx_zad_mode && !chain) {
            int rc = overlay_find_by_range(seg, phys);
            if (rc >= 0 && !s_cand[rc].device_touch) {
                int why = run_selected(ctx, pc, rc, phys);
                if (why < 0) return 1;
                count_miss(phys, why, seg);
                return 0;
            }
        }
        if (pass == 0 && in_window && try_load_region(seg, phys)) {
            const bool plain =
                phys < 0x10000 || phys >= g_overlay_region_floor || (phys < kRamWindow && page_dirty(phys >> 12));
            if (!plain) {
                ++s_modtext_loads;
                if (phys < kRamWindow) {
                    uint8_t& n = s_modtext_page_loads[phys >> 12];
                    if (n < 255 && ++n == modtext_load_limit()) ++s_pages_at_limit;
                }
            }
            continue;
        }
        break;
    }
    if (in_window) {
        miss_cache_store(pc);
        count_miss(phys, stale_seen ? 2 : 1, seg);
        return 0;
    }
    bool limit_case = phys >= 0x10000 && phys < g_overlay_region_floor && phys < kRamWindow &&
                      !page_dirty(phys >> 12) && page_text_modified(phys >> 12) &&
                      s_modtext_page_loads[phys >> 12] >= modtext_load_limit() && lazy_has_exact_entry(pc);
    count_miss(phys, limit_case ? 10 : 3, seg);
    return 0;
}

int overlay_loader_call_native(CPUState* ctx, uint32_t pc) {
    if (!s_initialised || !s_native_exec) return 0;
    const uint32_t seg = pc & 0xE0000000u, phys = pc & 0x1FFFFFFFu;
    if (seg != 0 && seg != 0x80000000u && seg != 0xA0000000u) return 0;
    bool exists = false;
    for (int ci = idx_head(phys); ci >= 0 && !exists; ci = s_cand[ci].next) exists = s_cand[ci].segment == seg;
    if (!exists && !lazy_has_exact_entry(pc)) return 0;
    if (s_unit_defer < 0) {
        const char* v = getenv("PSX_OVERLAY_UNIT_DEFER");
        s_unit_defer = (v && (v[0] == '0' || v[0] == 'n' || v[0] == 'N')) ? 0 : 1;
    }
    if (s_unit_defer) ++g_call_unit_depth;
    int ran = overlay_loader_dispatch(ctx, pc);
    if (s_unit_defer && g_call_unit_depth > 0) --g_call_unit_depth;
    return ran;
}

int overlay_loader_is_candidate(uint32_t address) {
    if (!s_initialised || (address & 3)) return 0;
    uint32_t phys = address & 0x1FFFFFFFu;
    if (phys >= kRamWindow) return 0;
    return (s_exact_entry_bitmap[phys >> 7] >> ((phys >> 2) & 31)) & 1;
}

void overlay_loader_note_code_write(void) {
    if (++s_write_gen == 0) {
        memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache);
        s_write_gen = 1;
    }
}

void overlay_loader_active_write_check(uint32_t address, uint32_t length) {
    const uint64_t lo = address & 0x1FFFFFFFu, hi = lo + length;
    for (int i = 0; i < s_call_depth; ++i) {
        NativeCandidate& c = s_cand[s_call_stack[i]];
        if (c.state == 2) continue;
        bool overlap = false;
        for (int r = 0; r < c.range_count && !overlap; ++r)
            overlap = lo < (uint64_t)c.range_start[r] + c.range_len[r] && c.range_start[r] < hi;
        if (!overlap) continue;
        if (c.state == 0 && s_valid_count > 0) --s_valid_count;
        c.state = 2;
        ++s_selfmod_blacklists;
        s_selfmod_pc = g_debug_last_store_pc;
        s_selfmod_addr = address;
        s_selfmod_len = length;
        msg("blacklist self-mod entry 0x%08X (write 0x%08X)", c.entry, address);
    }
}

void overlay_loader_resync_validation_after_restore(void) {
    for (int i = 0; i < s_cand_n; ++i) s_cand[i].gen_sum = (int32_t)((uint32_t)s_cand[i].gen_sum + 0x80000000u);
}

void overlay_loader_clear_lazy_miss(void) {
    advance_load_generation();
    s_recovered_n = 0;
}

void overlay_loader_check_cache(uint32_t, uint32_t) {}

void overlay_dispatch_call_probed(CPUState* ctx, uint32_t target, uint32_t return_pc) {
    const int32_t phase = g_exec_phase;
    g_exec_phase = 3;
    psx_dispatch_call(ctx, target, return_pc);
    g_exec_phase = phase;
}

static bool ci_skip(CPUState* ctx) {
    if (s_unit_irq_defer < 0) {
        const char* v = getenv("PSX_OVERLAY_UNIT_IRQ_DEFER");
        s_unit_irq_defer = (v && (v[0] == '1' || v[0] == 'y' || v[0] == 'Y')) ? 1 : 0;
    }
    if (s_unit_irq_defer && g_call_unit_depth > 0) {
        ++s_ci_defer;
        return true;
    }
    bool suppress = false;
    if (s_irq_suppress) {
        ++s_irq_suppress_counter;
        suppress = s_irq_rate == 0 || (s_irq_suppress_counter % s_irq_rate) != 0;
    }
    if (!suppress && s_irq_no_cdrom && (i_stat & i_mask) == 0x4) suppress = true;
    if (suppress || !ci_budget_allows()) {
        ++s_ci_suppress;
        ++s_irq_suppressed;
        return true;
    }
    if ((i_stat & i_mask) == 0) {
        ++s_ci_none;
        return true;
    }
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    if (!(sr & 1) || !(sr & 0x400)) {
        ++s_ci_masked;
        return true;
    }
    if (!psx_interrupt_delivery_needed(ctx)) {
        ++s_ci_not_needed;
        return true;
    }
    ++s_ci_deliver;
    return false;
}

void overlay_ci_wrapper(CPUState* ctx) {
    if (ci_skip(ctx)) return;
    const bool hide_cd = s_irq_defer_cdrom && (i_stat & 4);
    if (hide_cd) i_stat &= ~4u;
    psx_check_interrupts(ctx);
    if (hide_cd) i_stat |= 4u;
}

void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc) {
    if (ci_skip(ctx)) return;
    const bool hide_cd = s_irq_defer_cdrom && (i_stat & 4);
    if (hide_cd) i_stat &= ~4u;
    psx_check_interrupts_at(ctx, pc);
    if (hide_cd) i_stat |= 4u;
}

void overlay_cpu_charge(uint32_t cycles) {
    uint64_t whole = psx::guest_cycle_scale_apply(cycles);
    while (whole) {
        uint32_t part = whole > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)whole;
        whole -= part;
        psx_advance_cycles(part); // folds the pending batch and services devices when due
    }
}

void psx_native_bad_entry(uint32_t address, uint32_t value) {
    s_bad_addr = address;
    s_bad_value = value;
    ++s_bad_count;
    s_bad_pending = true;
}

void overlay_loader_native_nesting(int* depth, uint32_t* entry) {
    if (depth) *depth = s_call_depth;
    if (entry) *entry = s_inprogress;
}

void overlay_loader_set_native_nesting(int depth, uint32_t entry) {
    if (depth >= 0 && depth <= 64) s_call_depth = depth;
    s_inprogress = entry;
}

uint32_t overlay_loader_native_inprogress(void) { return s_inprogress; }

void overlay_loader_escape_reset(void) {
    s_call_depth = 0;
    s_inprogress = 0;
    g_overlay_flush_pending_cycles = nullptr;
}

void overlay_loader_get_miss_reasons(uint64_t* block0, uint64_t* block1) {
    if (block0) memcpy(block0, s_miss[0], sizeof s_miss[0]);
    if (block1) memcpy(block1, s_miss[1], sizeof s_miss[1]);
}

void overlay_loader_get_counters(uint32_t* libraries, uint64_t* invalidations, uint32_t* zero, uint64_t* native_entries,
                                 uint64_t* misses, uint64_t* failed_validations, uint32_t* last_selfmod_pc,
                                 uint32_t* last_selfmod_addr, uint32_t* last_selfmod_len, uint32_t* libraries_again,
                                 uint64_t* revalidations) {
    uint64_t total = 0;
    for (auto& b : s_miss)
        for (uint64_t v : b) total += v;
    if (libraries) *libraries = (uint32_t)s_dll_n;
    if (invalidations) *invalidations = s_invalidations;
    if (zero) *zero = 0;
    if (native_entries) *native_entries = s_native_entries;
    if (misses) *misses = total;
    if (failed_validations) *failed_validations = s_mismatches;
    if (last_selfmod_pc) *last_selfmod_pc = s_selfmod_pc;
    if (last_selfmod_addr) *last_selfmod_addr = s_selfmod_addr;
    if (last_selfmod_len) *last_selfmod_len = s_selfmod_len;
    if (libraries_again) *libraries_again = (uint32_t)s_dll_n;
    if (revalidations) *revalidations = s_revalidations;
}

void overlay_loader_get_reload_debug(int32_t* valid, int32_t* selfmod_blacklists, int32_t* candidates,
                                     int32_t* libraries, uint32_t* last_live_crc, uint64_t* crc_checks,
                                     uint64_t* mismatches, uint32_t* last_live_crc_again) {
    if (valid) *valid = s_valid_count;
    if (selfmod_blacklists) *selfmod_blacklists = s_selfmod_blacklists;
    if (candidates) *candidates = s_cand_n;
    if (libraries) *libraries = s_dll_n;
    if (last_live_crc) *last_live_crc = s_last_live_crc;
    if (crc_checks) *crc_checks = s_crc_checks;
    if (mismatches) *mismatches = s_mismatches;
    if (last_live_crc_again) *last_live_crc_again = s_last_live_crc;
}

void overlay_loader_bad_entry_stats(uint32_t* address, uint32_t* value, uint64_t* count) {
    if (address) *address = s_bad_addr;
    if (value) *value = s_bad_value;
    if (count) *count = s_bad_count;
}

void overlay_loader_get_ci_skip_diag(uint64_t* deferrals, uint64_t* suppressions, uint64_t* none_pending,
                                     uint64_t* masked, uint64_t* not_needed, uint64_t* deliveries) {
    if (deferrals) *deferrals = s_ci_defer;
    if (suppressions) *suppressions = s_ci_suppress;
    if (none_pending) *none_pending = s_ci_none;
    if (masked) *masked = s_ci_masked;
    if (not_needed) *not_needed = s_ci_not_needed;
    if (deliveries) *deliveries = s_ci_deliver;
}

} // extern "C"
