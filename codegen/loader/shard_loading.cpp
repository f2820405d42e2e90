// Opening shard libraries, the host callback table and native candidate registration.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/site_hooks.h"
#include "codegen/seams/debug.h"
#include "machine/seams/debug.h"
#include "machine/cpu/muldiv_stalls.h"
#include "machine/gte/gte_stalls.h"
#include "machine/memory/icache.h"
#include "machine/cpu/interpreter.h"
#include "machine/cpu/timed_loads.h"
#include "machine/gte/gte.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/syscalls.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"
#include "machine/seams/mods.h"

namespace overlay_internal {

NativeCandidate s_cand[kCandCap];
int s_cand_n = 0;
int32_t s_valid_count = 0;
OverlayFlushCyclesFn s_dll_flush[kMaxLoadedDlls];
static void* s_dll_handle[kMaxLoadedDlls];
int s_dll_n = 0;
uint32_t s_reg_gen = 1;
bool s_range_overflow = false;
int32_t s_range_page_head[kPages];
static int32_t s_range_page_tail[kPages];
Link s_range_links[kRangeLinkCap];
int s_range_link_n = 0;
uint64_t s_dropped_candidates = 0;
uint64_t s_pair_aliases = 0;
OverlayHostCallbacks s_callbacks;

struct IdxSlot {
    uint32_t entry;
    int32_t head;
};
static IdxSlot s_idx[65536];

struct LoadedPair {
    uint64_t pair_id;
    std::vector<ManifestEntry> recs;
    uint8_t tier_rank;
    int provenance;
};
static std::vector<LoadedPair> s_loaded_pairs;
static std::vector<std::string> s_loaded_paths;
static std::unordered_set<std::string> s_loaded_set;
static bool s_at_capacity = false;

bool path_is_loaded(const char* path) { return s_loaded_set.count(path) != 0; }
int loaded_path_count() { return (int)s_loaded_paths.size(); }

static void loaded_add(const char* path) {
    if (s_loaded_paths.size() >= (size_t)kMaxLoadedDlls || path_is_loaded(path)) return;
    s_loaded_paths.emplace_back(path);
    s_loaded_set.insert(path);
}

void* library_open(const char* path, char* err, size_t err_size) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        snprintf(err, err_size, "%s", e ? e : "unknown dlopen error");
    }
    return h;
}

// Slot entry of a function or data address.
template <typename T>
static void* as_slot(T p) {
    return reinterpret_cast<void*>(p);
}

void fill_callbacks() {
    memset(&s_callbacks, 0, sizeof s_callbacks);
    void** s = s_callbacks.slot;
    s[OHC_DISPATCH_CALL] = as_slot(&overlay_dispatch_call_probed);
    s[OHC_CHECK_INTERRUPTS] = as_slot(&overlay_ci_wrapper);
    s[OHC_CHECK_INTERRUPTS_AT] = as_slot(&overlay_ci_at_wrapper);
    s[OHC_CPU_CHARGE] = as_slot(&overlay_cpu_charge);
    s[OHC_GTE_EXECUTE] = as_slot(&gte_execute);
    s[OHC_SYSCALL] = as_slot(&psx_syscall);
    s[OHC_UNKNOWN_DISPATCH] = as_slot(&psx_unknown_dispatch);
    s[OHC_RESTORE_STATE_ESCAPE] = as_slot(&psx_restore_state_escape);
    s[OHC_CALL_BAIL_WORD] = as_slot(&g_psx_call_bail);
    s[OHC_BAIL_FIRST_WORD] = as_slot(&g_psx_bail_first);
    s[OHC_BAIL_RESOLVED_WORD] = as_slot(&g_psx_bail_resolved);
    s[OHC_NATIVE_BAD_ENTRY] = as_slot(&psx_native_bad_entry);
    s[OHC_LOAD_WORD_SLOW] = as_slot(&psx_cyc_load_word_slow);
    s[OHC_LOAD_HALF_SLOW] = as_slot(&psx_cyc_load_half_slow);
    s[OHC_LOAD_BYTE] = as_slot(&psx_cyc_load_byte);
    s[OHC_LWC2_READ] = as_slot(&psx_cyc_lwc2_read);
    s[OHC_ICACHE_FETCH] = as_slot(&psx_icache_fetch_fn);
    s[OHC_MULDIV_SET] = as_slot(&psx_muldiv_set);
    s[OHC_MULDIV_STALL] = as_slot(&psx_muldiv_stall);
    s[OHC_MULT_LATENCY_S] = as_slot(&psx_mult_latency_s);
    s[OHC_MULT_LATENCY_U] = as_slot(&psx_mult_latency_u);
    s[OHC_GTE_STALL] = as_slot(&psx_gte_stall);
    s[OHC_GTE_READ] = as_slot(&psx_gte_read);
    s[OHC_GTE_READ_DATA] = as_slot(&gte_read_data);
    s[OHC_GTE_READ_CTRL] = as_slot(&gte_read_ctrl);
    s[OHC_GTE_WRITE_DATA] = as_slot(&gte_write_data);
    s[OHC_GTE_WRITE_CTRL] = as_slot(&gte_write_ctrl);
    s[OHC_RFE_MARK_ESCAPE] = as_slot(&psx_rfe_mark_escape);
    s[OHC_MOD_FUNCTION_ENTRY] = as_slot(&psx_mod_function_entry);
    s[OHC_LAST_STORE_PC_WORD] = as_slot(&g_debug_last_store_pc);
    s[OHC_MOD_INSTRUCTION] = as_slot(&psx_mod_instruction);
    s[OHC_MOD_MEMORY_ADDRESS] = as_slot(&psx_mod_memory_address);
    s[OHC_MOD_TRY_FUNCTION_REPLACEMENT] = as_slot(&psx_mod_try_function_replacement);
    s[OHC_STEP_BOUNDARY_ENABLED] = as_slot(&psx_cpu_step_boundary_enabled);
    s[OHC_STEP_BOUNDARY_FN] = as_slot(&psx_cpu_step_boundary_fn);
    s[OHC_GAME_BREAK] = as_slot(&psx_game_break);
    s[OHC_GAME_TEXT_NATIVE_OK] = as_slot(&psx_game_text_native_ok);
    s[OHC_MOD_IMMEDIATE_SELECT] = as_slot(&psx_mod_immediate_select);
    // Not in this build yet, so left null: widescreen (12-15, 34, 36-41, 44, 47-49), the precise
    // slice (28), GTE precision hooks (35, 50), PGXP hooks (43) and the cycle-timed GPU latch (58).
}

int idx_head(uint32_t phys) {
    for (uint32_t k = 0; k < 65536; ++k) {
        IdxSlot& s = s_idx[(phys * 31153u + k) & 0xFFFFu];
        if (s.entry == 0 && s.head < 0) return -1;
        if (s.entry == phys) return s.head;
    }
    return -1;
}

static uint8_t rank_from_path(const char* path) {
    int ci = cache_index_find(path);
    if (ci >= 0) return s_cache_idx[ci].tier_rank;
    uint8_t rank = 0;
    const char* p = path;
    while (*p) {
        const char* q = strchr(p, '/');
        size_t n = q ? (size_t)(q - p) : strlen(p);
        if (n == 3 && strncasecmp(p, "gcc", 3) == 0) return 2;
        if (n == 3 && strncasecmp(p, "tcc", 3) == 0) rank = 1;
        if (!q) break;
        p = q + 1;
    }
    return rank;
}

static bool pairs_identical(const LoadedPair& a, uint64_t pid, const ManifestEntry* recs, int n, uint8_t rank,
                            int prov) {
    if (prov == -1 || a.provenance == -1) return false;
    if (a.tier_rank != rank || a.provenance != prov || a.pair_id != pid || (int)a.recs.size() != n) return false;
    for (int i = 0; i < n; ++i) {
        const ManifestEntry &x = a.recs[i], &y = recs[i];
        if (x.entry != y.entry || x.crc != y.crc || x.present != y.present || x.range_count != y.range_count)
            return false;
        for (int r = 0; r < x.range_count && r < kMaxRanges; ++r)
            if ((x.range_start[r] & 0x1FFFFFFFu) != (y.range_start[r] & 0x1FFFFFFFu) ||
                x.range_len[r] != y.range_len[r])
                return false;
    }
    return true;
}

static bool loaded_pair_find(uint64_t pid, const ManifestEntry* recs, int n, uint8_t rank, int prov) {
    for (const LoadedPair& p : s_loaded_pairs)
        if (pairs_identical(p, pid, recs, n, rank, prov)) return true;
    return false;
}

static int free_slots() { return kCandCap - s_cand_n; }

static void shortfall_msg(const ShardCacheEntry& e, int count) {
    msg("*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d slots remain); native "
        "coverage is falling back to the interpreter",
        kCandCap, e.path, count, free_slots());
}

static void cache_entry_suppress_for_shortfall(int ci, int count) {
    if (count <= 0 || ci < 0 || ci >= s_cache_n) return;
    ShardCacheEntry& e = s_cache_idx[ci];
    if (e.suppressed || free_slots() >= count) return;
    e.suppressed = 1;
    if (s_cand_n >= kCandCap) s_at_capacity = true;
    s_dropped_candidates += (uint64_t)count;
    shortfall_msg(e, count);
}

static void cache_entry_suppress_at_capacity(int ci) {
    if (ci < 0 || ci >= s_cache_n) return;
    ShardCacheEntry& e = s_cache_idx[ci];
    if (e.suppressed || s_cand_n < kCandCap) return;
    e.suppressed = 1;
    s_at_capacity = true;
    int n = e.indexed_count > 0 ? e.indexed_count : e.function_count;
    if (n < 1) n = 1;
    s_dropped_candidates += (uint64_t)n;
    shortfall_msg(e, n);
}

static void register_candidate(const ManifestEntry& m, OverlayFunctionFn fn, int owner, uint8_t rank) {
    int ci = s_cand_n++;
    NativeCandidate& c = s_cand[ci];
    memset(&c, 0, sizeof c);
    c.entry = m.entry & 0x1FFFFFFFu;
    c.segment = m.entry & 0xE0000000u;
    c.fn = fn;
    c.owner = owner;
    c.tier_rank = rank;
    c.next = -1;
    c.range_count = m.range_count;
    for (int r = 0; r < m.range_count; ++r) {
        c.range_start[r] = m.range_start[r] & 0x1FFFFFFFu;
        c.range_len[r] = m.range_len[r];
    }
    c.crc = m.crc;
    for (int r = 0; r < c.range_count; ++r)
        if ((uint64_t)c.range_start[r] + c.range_len[r] <= g_psx_ram_size)
            overlay_watch_set_range(c.range_start[r], c.range_len[r]);
    c.gen_sum = ranges_gen_sum(c.range_start, c.range_len, c.range_count);
    uint32_t live = 0;
    bool ok = ranges_live_crc(c.range_start, c.range_len, c.range_count, &live) && live == c.crc &&
              ranges_delay_slots_hashed(c.range_start, c.range_len, c.range_count);
    c.state = ok ? 0 : 1;
    if (ok) ++s_valid_count;

    for (uint32_t k = 0; k < 65536; ++k) {
        IdxSlot& s = s_idx[(c.entry * 31153u + k) & 0xFFFFu];
        if (s.entry == c.entry && s.head >= 0) {
            if (rank >= s_cand[s.head].tier_rank) {
                c.next = s.head;
                s.head = ci;
            } else {
                int prev = s.head;
                while (s_cand[prev].next >= 0 && s_cand[s_cand[prev].next].tier_rank > rank) prev = s_cand[prev].next;
                c.next = s_cand[prev].next;
                s_cand[prev].next = ci;
            }
            break;
        }
        if (s.head < 0) {
            s.entry = c.entry;
            s.head = ci;
            break;
        }
    }
    set_exact_entry_bit(c.entry);

    for (int r = 0; r < c.range_count && !s_range_overflow; ++r) {
        uint32_t first = c.range_start[r] >> 12;
        uint32_t last = (uint32_t)(((uint64_t)c.range_start[r] + c.range_len[r] - 1) >> 12);
        if (first > kPages - 1) first = kPages - 1;
        if (last > kPages - 1) last = kPages - 1;
        for (uint32_t pg = first; pg <= last; ++pg) {
            bool seen = false; // a page shared by two ranges links once
            for (int q = 0; q < r && !seen; ++q) {
                uint32_t f2 = c.range_start[q] >> 12,
                         l2 = (uint32_t)(((uint64_t)c.range_start[q] + c.range_len[q] - 1) >> 12);
                if (f2 > kPages - 1) f2 = kPages - 1;
                if (l2 > kPages - 1) l2 = kPages - 1;
                seen = pg >= f2 && pg <= l2;
            }
            if (seen) continue;
            if (s_range_link_n >= kRangeLinkCap) {
                s_range_overflow = true;
                break;
            }
            int li = s_range_link_n++;
            s_range_links[li] = {ci, -1};
            if (s_range_page_tail[pg] >= 0)
                s_range_links[s_range_page_tail[pg]].next = li;
            else
                s_range_page_head[pg] = li;
            s_range_page_tail[pg] = li;
        }
    }
    if (++s_reg_gen == 0xFFFFFFFFu || s_reg_gen == 0) s_reg_gen = 1;
}

static int load_one_dll_inner(const char* path, void* handle) {
    auto close_handle = [&] {
        if (handle) dlclose(handle);
        handle = nullptr;
    };
    if (tier_hold_active()) {
        witness_admission_refused(0);
        close_handle();
        return 0;
    }
    if (loaded_path_count() >= kMaxLoadedDlls) {
        msg("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise MAX_LOADED_DLLS.",
            kMaxLoadedDlls, path);
        close_handle();
        return 0;
    }
    size_t plen = strlen(path);
    if (plen < 3 || plen >= kPathCap || strcmp(path + plen - 3, ".so") != 0) {
        msg("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", path);
        close_handle();
        return 0;
    }
    uint8_t rank = rank_from_path(path);
    char man[kPathCap + 8];
    snprintf(man, sizeof man, "%.*s.ranges", (int)(plen - 3), path);
    int n = 0, has_pid = 0, prov = 0;
    uint64_t pid = 0;
    uint32_t seg = 0;
    ManifestEntry* recs = parse_manifest(man, &n, &pid, &has_pid, &prov, &seg);
    if (!recs || n == 0) {
        msg("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", man);
        free(recs);
        close_handle();
        return 0;
    }
    struct Free {
        ManifestEntry* p;
        ~Free() { free(p); }
    } free_recs{recs};
    uint32_t dir_seg = segment_of_path(path);
    if (seg != dir_seg) {
        msg("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to interpreter", man, seg,
            dir_seg);
        close_handle();
        return 0;
    }
    int ci = cache_index_find(path);
    bool identical = has_pid && loaded_pair_find(pid, recs, n, rank, prov);
    if (ci >= 0 && !identical) {
        if (s_cand_n < kCandCap)
            cache_entry_suppress_for_shortfall(ci, n);
        else
            cache_entry_suppress_at_capacity(ci);
        if (s_cache_idx[ci].suppressed) {
            close_handle();
            return 0;
        }
    }
    if (!handle) {
        char err[256];
        handle = library_open(path, err, sizeof err);
        if (!handle) {
            msg("dlopen(%s) failed: %s", path, err);
            return 0;
        }
    }
    auto abi = (OverlayAbiFn)dlsym(handle, "overlay_abi");
    int32_t abi_v = abi ? abi() : 0;
    if (!abi || abi_v != OVERLAY_ABI_TAG) {
        msg("ABI/flavor mismatch: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname deletion: %s",
            (unsigned)abi_v, OVERLAY_ABI_TAG, path);
        ++s_abi_rejected;
        stale_msg_from_last();
        close_handle();
        return 0;
    }
    auto pair_fn = (OverlayPairIdFn)dlsym(handle, "overlay_pair_id");
    if ((pair_fn != nullptr) != (has_pid != 0) || (pair_fn && pair_fn() != pid)) {
        msg("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)", path);
        close_handle();
        return 0;
    }
    auto init = (OverlayInitFn)dlsym(handle, "overlay_init");
    if (!init) {
        msg("no overlay_init in %s", path);
        close_handle();
        return 0;
    }
    std::vector<OverlayFunctionFn> fns((size_t)n);
    for (int i = 0; i < n; ++i) {
        char name[32];
        snprintf(name, sizeof name, "func_%08X", recs[i].entry);
        fns[i] = (OverlayFunctionFn)dlsym(handle, name);
        if (!fns[i]) {
            msg("manifest/export mismatch in %s: missing func_%08X -- rejecting whole DLL", path, recs[i].entry);
            close_handle();
            return 0;
        }
    }
    auto flush = (OverlayFlushCyclesFn)dlsym(handle, "overlay_flush_cycles");
    if (!flush) {
        msg("no ABI-v11 cycle flush export in %s", path);
        close_handle();
        return 0;
    }
    if (has_pid && loaded_pair_find(pid, recs, n, rank, prov)) {
        ++s_pair_aliases;
        msg("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", path);
        close_handle();
        loaded_add(path);
        advance_load_generation();
        return -1;
    }
    int owner = s_dll_n;
    if (owner >= kMaxLoadedDlls) {
        msg("overlay DLL owner table full for %s", path);
        close_handle();
        return 0;
    }
    if (free_slots() < n) {
        s_dropped_candidates += (uint64_t)n;
        msg("*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); native coverage "
            "is falling back to the interpreter",
            kCandCap, path, n);
        close_handle();
        return 0;
    }
    init(&s_callbacks);
    s_dll_flush[owner] = flush;
    int registered = 0;
    uint64_t dropped = 0;
    bool all_registered = true;
    for (int i = 0; i < n; ++i) {
        const ManifestEntry& m = recs[i];
        if (m.entry == 0 || m.range_count < 1) {
            all_registered = false;
            continue;
        }
        if (tier_hold_active()) {
            witness_admission_refused(m.entry & 0x1FFFFFFFu);
            all_registered = false;
            break;
        }
        if (s_cand_n < kCandCap && man_structurally_valid(m)) {
            register_candidate(m, fns[i], owner, rank);
            ++registered;
        } else {
            if (s_cand_n >= kCandCap) {
                ++dropped;
                ++s_dropped_candidates;
            }
            all_registered = false;
        }
    }
    if (has_pid && all_registered && prov != -1 && s_loaded_pairs.size() < (size_t)kMaxLoadedDlls)
        s_loaded_pairs.push_back({pid, std::vector<ManifestEntry>(recs, recs + n), rank, prov});
    if (dropped)
        msg("*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage is falling back "
            "to the interpreter. Raise CAND_CAP.",
            kCandCap, path, registered, (unsigned long long)dropped);
    else
        msg("loaded %s -> %d manifest candidates", path, registered);
    if (registered > 0) {
        s_dll_handle[owner] = handle;
        ++s_dll_n;
        loaded_add(path);
        advance_load_generation();
        return registered;
    }
    s_dll_flush[owner] = nullptr;
    close_handle();
    return 0;
}

int load_one_dll(const char* path, void* handle) {
    uint64_t t0 = host_span_begin();
    int r = load_one_dll_inner(path, handle);
    host_span_end(5, t0, (uint32_t)r);
    return r;
}

void load_bios_resident_shards() {
    int libs = 0, cands = 0;
    for (int i = 0; i < s_cache_n; ++i) {
        const ShardCacheEntry& e = s_cache_idx[i];
        if (!e.bios_resident || e.function_count <= 0 || e.function_count != e.indexed_count || e.suppressed ||
            path_is_loaded(e.path))
            continue;
        char path[kPathCap];
        snprintf(path, sizeof path, "%s", e.path); // the index may be reordered by nothing here, but stay safe
        int r = load_one_dll(path, nullptr);
        if (r > 0) ++libs;
        if (r >= 0) cands += r;
    }
    if (libs > 0) msg("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", libs, cands);
}

void loading_reset() {
    for (int i = 0; i < s_dll_n; ++i)
        if (s_dll_handle[i]) dlclose(s_dll_handle[i]);
    memset(s_dll_handle, 0, sizeof s_dll_handle);
    memset(s_dll_flush, 0, sizeof s_dll_flush);
    s_dll_n = 0;
    s_cand_n = 0;
    s_valid_count = 0;
    s_reg_gen = 1;
    s_range_overflow = false;
    s_range_link_n = 0;
    memset(s_range_page_head, 0xFF, sizeof s_range_page_head);
    memset(s_range_page_tail, 0xFF, sizeof s_range_page_tail);
    for (IdxSlot& s : s_idx) s = {0, -1};
    s_loaded_pairs.clear();
    s_loaded_paths.clear();
    s_loaded_set.clear();
    s_dropped_candidates = 0;
    s_pair_aliases = 0;
    s_at_capacity = false;
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

const OverlayHostCallbacks* overlay_loader_callbacks(void) {
    fill_callbacks();
    return &s_callbacks;
}

int overlay_loader_load_library(const char* path) { return (path && s_initialised) ? load_one_dll(path, nullptr) : 0; }
int overlay_loader_candidate_total(void) { return s_cand_n; }
int overlay_loader_loaded_libraries(void) { return s_dll_n; }
uint64_t overlay_loader_candidate_overflow(void) { return s_dropped_candidates; }
uint64_t overlay_loader_pair_aliases(void) { return s_pair_aliases; }
int overlay_loader_range_link_count(void) { return s_range_link_n; }
int overlay_loader_range_index_overflow(void) { return s_range_overflow ? 1 : 0; }
int32_t overlay_loader_registered_count(void) { return s_valid_count; }

} // extern "C"
