// The loader's start-up and native dispatch of guest PCs: candidate validation against live
// RAM, lazy shard loads, the miss cache, range mode and the services compiled code calls
// back into.
#include "codegen/loader/overlay_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "codegen/bios/bios_registry.h"
#include "machine/cpu/dispatch/bios_dispatch.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "codegen/loader/loader_diagnostics.h"
#include "codegen/loader/loader_internal.h"
#include "codegen/loader/tracked_copies.h"
#include "codegen/seams/debug.h"
#include "codegen/seams/enhance.h"
#include "machine/seams/debug.h"
#include "machine/cpu/trace/crossing_probe.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/precise_slice.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/clock/store_gate.h"
#include "machine/core/checksums.h"
#include "machine/core/post_mortem.h"
#include "machine/memory/data_shards.h"
#include "machine/memory/dirty_pages.h"

extern "C" {
int32_t g_psx_zad_mode = 0;
uint32_t g_overlay_selfmod_gen = 0;
uint32_t g_overlay_selfmod_since = 0;
}

namespace overlay_internal {

namespace {

constexpr int kMissCacheSize = 16384;
constexpr int kRangePcCacheSize = 16384;
constexpr int kRecoveredCap = 256;
constexpr uint32_t kNoPc = 0xFFFFFFFFu; // no guest instruction lies there
// A static-image page whose text was taken out of this many candidates is left to the interpreter.
constexpr uint8_t kTakenOutSaturation = 32;

// Why a dispatch did not run native code; counted per reason.
enum MissReason : int {
    kMissCached = 0,            // the lazy miss cache says nothing changed
    kMissNothing = 1,           // no candidate and no shard to load
    kMissStale = 2,             // candidates exist but none matches RAM
    kMissNotServed = 3,         // segment, window or limits
    kMissDeviceTouch = 4,       // the shadow diff marked the candidate
    kMissBlocked = 5,           // native execution off, native block list or tier hold
    kMissShadowInException = 6, // shadow diff not applicable inside an exception
    kMissTrackedPending = 7,    // PGXP on and the shard's tracked copies not bound (yet)
    kMissBadEntry = 8,          // native code reported a bad entry
    kMissPageSaturated = 9,     // static-image page saturated
    kMissModtextLimit = 10,     // modified-text load limit reached
    kMissReasons = 11,
};

struct MissEntry {
    uint32_t pc, code_gen, write_gen, load_gen;
};

struct RangePcEntry {
    uint32_t key, reg_gen;
    int32_t cand;
};

// A guest write over a running compiled function: [lo, hi) physical, with the generation it
// advanced g_overlay_selfmod_gen to.
struct SelfmodWrite {
    uint32_t gen, lo, hi;
};
constexpr uint32_t kSelfmodWrites = 16;
constexpr uint32_t kTakenOutSpans = 256;

// The dispatcher's working state.
struct DispatchState {
    MissEntry miss_cache[kMissCacheSize]; // current while all four words match
    uint32_t write_gen;                   // advanced by every code write
    uint32_t load_gen;                    // advanced by every library load, alias, rescan and state load
    RangePcEntry range_pc_cache[kRangePcCacheSize];
    uint8_t taken_out[kPages];          // per static-image page: candidates invalidated on it
    uint8_t modtext_page_loads[kPages]; // per page: lazy loads for modified static text
    int32_t call_stack[kNativeCallStackCap];
    int call_depth;
    uint32_t recovered[kRecoveredCap];
    uint32_t recovered_n;
    // Native code's last bad-entry report; pending until its call returns.
    uint32_t bad_addr, bad_value;
    uint64_t bad_count;
    bool bad_pending;
    // The pc of the dispatch in progress when its shard waits for its PGXP-tracked copies.
    uint32_t tracked_refused_pc;
    // The last self-modifying write that blacklisted a running candidate.
    int32_t selfmod_blacklists;
    uint32_t selfmod_pc, selfmod_addr, selfmod_len;
    // The latest writes over running compiled functions, by g_overlay_selfmod_gen.
    SelfmodWrite selfmod_writes[kSelfmodWrites];
    // Where functions taken out by such a write lie: the interpreter may run the text there.
    uint32_t taken_out_lo[kTakenOutSpans], taken_out_hi[kTakenOutSpans];
    uint32_t taken_out_spans;
};
DispatchState s_dispatch;
// Entry of the native call in progress; the phase sampler's thread reads it.
psx::SampledWord<uint32_t> s_native_inprogress{0};

// What the dispatcher counted, for diagnostics.
struct DispatchStats {
    uint64_t miss[2][kMissReasons]; // block 1: the kernel window
    uint64_t gen_fastpath, crc_checks, mismatches, invalidations, revalidations;
    uint64_t native_kernel, segment_native, segment_alias_interp, would_run;
    uint64_t modtext_loads, taken_out_events, saturated_pages, pages_at_limit;
    uint64_t ci_defer, ci_suppress, ci_none, ci_masked, ci_not_needed, ci_deliver;
    uint32_t last_live_crc;
    bool lazy_attempted;
};
DispatchStats s_stats;

// Direct calls within a library. What the dirty-RAM dispatch does after a native run (the
// first-pc-zero latch, the poll when the interpreter ran long since the last one, the
// continuation it remembers) lives in the interpreter and cannot be read here; it is known
// only right after such a run came back with pc 0 and nothing else was dispatched, polled
// or interpreted since. The quiet mark changes with every one of those; the witness is its
// value at such a moment, and a direct call is made only while it still holds.
struct DirectState {
    bool allowed = true;
    bool witness_valid = false;
    uint64_t witness = 0;
    uint64_t witness_cycle = 0;
    bool after_run_valid = false; // the last native run came back with pc 0, at this mark
    uint64_t after_run = 0;
    uint32_t layout = 1; // advanced with every change of the candidate chains
    uint32_t seen_registration = 0;
    uint64_t direct = 0, dispatched = 0;
};
DirectState s_direct;

} // namespace

void forget_direct_verdicts() {
    if (++s_direct.layout == 0) s_direct.layout = 1; // a call site's cell starts at 0
}

namespace {

uint64_t quiet_mark() {
    return g_dirty_ram_insns_run + g_dirty_pump_count + g_dirty_ram_blocks_run + g_dirty_window_dispatches +
           g_sentinel_reach_dirty + g_pczero_count + native().entries;
}

// The witness holds: nothing was dispatched since, and the clock did not go back (a machine
// reset starts the dispatch's books afresh).
bool direct_witness_holds() {
    return s_direct.witness_valid && quiet_mark() == s_direct.witness && psx_cycle_count >= s_direct.witness_cycle;
}

void set_direct_witness(bool valid) {
    s_direct.witness_valid = valid;
    s_direct.witness = quiet_mark();
    s_direct.witness_cycle = psx_cycle_count;
}

void forget_direct_witness() {
    s_direct.witness_valid = false;
    s_direct.after_run_valid = false;
    forget_direct_verdicts();
}

// After a guest call came back: a native run with pc 0 followed by exactly the dispatch's
// own pc-zero count means the dispatch ended there, quietly.
void settle_direct_witness() {
    if (s_direct.after_run_valid && quiet_mark() == s_direct.after_run + 1) set_direct_witness(true);
    s_direct.after_run_valid = false;
}

inline bool page_bit(uint32_t (*word)(uint32_t), uint32_t page) { return (word(page >> 5) >> (page & 31)) & 1; }
inline bool page_dirty(uint32_t page) { return page_bit(dirty_ram_get_bitmap_word, page); }
inline bool page_text_modified(uint32_t page) { return page_bit(dirty_ram_text_modified_bitmap_word, page); }

uint32_t le_word(uint32_t phys) {
    uint32_t w;
    memcpy(&w, g_psx_ram + phys, 4);
    return w;
}

// Instruction fields the delay-slot check reads.
constexpr uint32_t kOpSpecial = 0x00, kOpRegimm = 0x01, kOpBgtz = 0x07;
constexpr uint32_t kOpCop0 = 0x10, kOpCop3 = 0x13, kOpBeql = 0x14, kOpBgtzl = 0x17;
constexpr uint32_t kFunctJr = 0x08, kFunctJalr = 0x09;
constexpr uint32_t kCopRsBranch = 8;
inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t funct_of(uint32_t w) { return w & 0x3F; }

bool is_cop_branch(uint32_t w) { return op_of(w) >= kOpCop0 && op_of(w) <= kOpCop3 && rs_of(w) == kCopRsBranch; }
bool is_likely(uint32_t w) { return op_of(w) >= kOpBeql && op_of(w) <= kOpBgtzl; }
bool is_jump_or_branch(uint32_t w) {
    if (op_of(w) == kOpSpecial) return funct_of(w) == kFunctJr || funct_of(w) == kFunctJalr;
    return op_of(w) >= kOpRegimm && op_of(w) <= kOpBgtz;
}
// REGIMM forms the runtime runs natively: BLTZ, BGEZ, BLTZAL, BGEZAL.
bool is_plain_regimm(uint32_t w) {
    const uint32_t rt = rt_of(w);
    return rt == 0 || rt == 1 || rt == 16 || rt == 17;
}

bool in_kernel_window(uint32_t phys) { return phys < kKernelWindowEnd; }
uint32_t miss_slot(uint32_t pc) { return (pc >> 2) & (kMissCacheSize - 1); }

// I_STAT bit of the CD-ROM; SR bits that let the compiled code's checks deliver (IEc, IM2).
constexpr uint32_t kIrqCdrom = 1u << 2;
constexpr uint32_t kSrIec = 1u << 0;
constexpr uint32_t kSrIm2 = 1u << 10;

void count_miss(uint32_t phys, MissReason reason, uint32_t seg) {
    ++s_stats.miss[in_kernel_window(phys) ? 1 : 0][reason];
    if (seg != kKseg0) ++s_stats.segment_alias_interp;
}

// A page of the static image (above the kernel, below the overlay floor).
bool in_static_image(uint32_t phys) { return !in_kernel_window(phys) && phys < g_overlay_region_floor; }

bool static_page_saturated(uint32_t phys) {
    if (phys >= kRamWindow || !in_static_image(phys)) return false;
    uint32_t page = page_of(phys);
    return s_dispatch.taken_out[page] >= kTakenOutSaturation && !page_dirty(page);
}

// Calls fn(page) for each page of c a failed validation takes out: static-image pages whose
// text was modified and that are not loaded code. False as soon as fn answers false.
template <typename Fn>
bool each_taken_out_page(const NativeCandidate& c, Fn fn) {
    const uint32_t kernel_last_page = page_of(kKernelWindowEnd) - 1;
    for (int r = 0; r < c.range_count; ++r) {
        uint32_t first = page_of(c.range_start[r]);
        uint32_t last = last_page_of(c.range_start[r], c.range_len[r]);
        for (uint32_t pg = first; pg <= last && pg < kPages; ++pg) {
            if (pg <= kernel_last_page || pg >= page_of(g_overlay_region_floor) || page_dirty(pg) ||
                !page_text_modified(pg))
                continue;
            if (!fn(pg)) return false;
        }
    }
    return true;
}

void modtext_note_taken_out(const NativeCandidate& c) {
    each_taken_out_page(c, [](uint32_t pg) {
        if (s_dispatch.taken_out[pg] < kTakenOutSaturation) {
            ++s_dispatch.taken_out[pg];
            ++s_stats.taken_out_events;
            if (s_dispatch.taken_out[pg] == kTakenOutSaturation) {
                ++s_stats.saturated_pages;
                forget_direct_verdicts();
            }
        }
        return true;
    });
}

// Whether a failed validation of c would leave every page's taken-out count as it is.
bool taken_out_unaffected(const NativeCandidate& c) {
    return each_taken_out_page(c, [](uint32_t) { return false; });
}

// The bytes of each candidate's ranges as they last matched its CRC and passed the delay-slot
// rules, which read nothing else: the same bytes again match again without either being
// computed (a page written with what it held, a program loaded again). By candidate row.
std::vector<std::vector<uint8_t>> s_matched_bytes;

std::vector<uint8_t>* matched_bytes_of(const NativeCandidate& c) {
    const CandidateTable& ct = candidates();
    const ptrdiff_t ci = &c - ct.rows;
    if (ci < 0 || ci >= ct.count) return nullptr;
    if (s_matched_bytes.size() <= (size_t)ci) s_matched_bytes.resize(ct.count);
    return &s_matched_bytes[ci];
}

bool same_bytes_as_matched(const NativeCandidate& c) {
    const std::vector<uint8_t>* bytes = matched_bytes_of(c);
    if (!bytes || bytes->empty() || !ranges_in_ram(c.range_start, c.range_len, c.range_count)) return false;
    size_t at = 0;
    for (int r = 0; r < c.range_count; ++r) {
        if (at + c.range_len[r] > bytes->size() ||
            std::memcmp(g_psx_ram + c.range_start[r], bytes->data() + at, c.range_len[r]) != 0)
            return false;
        at += c.range_len[r];
    }
    return at == bytes->size();
}

void remember_matched_bytes(const NativeCandidate& c) {
    std::vector<uint8_t>* bytes = matched_bytes_of(c);
    if (!bytes || !ranges_in_ram(c.range_start, c.range_len, c.range_count)) return;
    bytes->clear();
    for (int r = 0; r < c.range_count; ++r)
        bytes->insert(bytes->end(), g_psx_ram + c.range_start[r], g_psx_ram + c.range_start[r] + c.range_len[r]);
}

// Validation by the bytes themselves, when the page generations do not decide it.
__attribute__((noinline)) bool validate_by_bytes(NativeCandidate& c, int32_t sum) {
    uint32_t live = c.crc;
    const bool same = same_bytes_as_matched(c);
    const bool ok = same || ranges_match_ram(c.range_start, c.range_len, c.range_count, c.crc, &live);
    if (ok && !same) remember_matched_bytes(c);
    ++s_stats.crc_checks;
    s_stats.last_live_crc = live;
    c.gen_sum = sum;
    if (ok) {
        if (c.state == kCandidateStale) {
            c.state = kCandidateValid;
            ++s_stats.revalidations;
            ++candidates().valid;
        }
        return c.state == kCandidateValid;
    }
    ++s_stats.mismatches;
    if (c.state == kCandidateValid) {
        ++s_stats.invalidations;
        if (candidates().valid > 0) --candidates().valid;
        modtext_note_taken_out(c);
    }
    if (c.state != kCandidateBlacklisted) c.state = kCandidateStale;
    return false;
}

// Validation of a candidate against live RAM; updates its state. Unchanged page generations
// decide in line (every native entry and direct call asks).
inline bool validate_at(NativeCandidate& c, int32_t sum) {
    if (sum == c.gen_sum && c.state == kCandidateStale) return false;
    if (sum == c.gen_sum && c.state == kCandidateValid) {
        ++s_stats.gen_fastpath;
        return true;
    }
    return validate_by_bytes(c, sum);
}

bool validate(NativeCandidate& c) { return validate_at(c, ranges_gen_sum(c.range_start, c.range_len, c.range_count)); }

bool lazy_man_matches(LazyManifest& lm) {
    const ManifestEntry& m = lm.rec;
    if (!man_structurally_valid(m)) return false;
    uint32_t starts[kMaxRanges];
    for (int k = 0; k < m.range_count; ++k) starts[k] = m.range_start[k] & kPhysMask;
    int32_t sum = ranges_gen_sum(starts, m.range_len, m.range_count);
    if (lm.state != LazyMatch::Untested && sum == lm.gen_sum) return lm.state == LazyMatch::Matched;
    const bool ok = ranges_match_ram(starts, m.range_len, m.range_count, m.crc);
    lm.gen_sum = sum;
    lm.state = ok ? LazyMatch::Matched : LazyMatch::Mismatched;
    return ok;
}

bool lazy_has_exact_entry(uint32_t pc) {
    const LazyIndex& lz = lazy();
    for (int r = lz.entry_head[entry_hash(pc)]; r >= 0; r = lz.rows[r].next_entry)
        if (lz.rows[r].rec.entry == pc) return true;
    return false;
}

// Where a miss may load a shard: outside the static image, dirty pages, and modified static
// text while its page is neither saturated nor at its load limit.
bool lazy_load_window_contains(uint32_t seg, uint32_t phys) {
    if (!in_static_image(phys)) return true;
    if (phys >= kRamWindow) return false;
    uint32_t page = page_of(phys);
    if (page_dirty(page)) return true;
    return page_text_modified(page) && s_dispatch.taken_out[page] < kTakenOutSaturation &&
           s_dispatch.modtext_page_loads[page] < kSwitches.modtext_load_limit.get() && setup().initialised &&
           lazy_has_exact_entry(seg | phys);
}

inline bool miss_cache_hit(uint32_t pc) {
    const MissEntry& e = s_dispatch.miss_cache[miss_slot(pc)];
    return e.pc == pc && e.code_gen == g_dirty_ram_code_gen && e.write_gen == s_dispatch.write_gen &&
           e.load_gen == s_dispatch.load_gen;
}

void miss_cache_store(uint32_t pc) {
    s_dispatch.miss_cache[miss_slot(pc)] = {pc, g_dirty_ram_code_gen, s_dispatch.write_gen, s_dispatch.load_gen};
}

// Whether a range candidate serves pc (a PC inside its body).
bool range_candidate_matches(int ci, uint32_t seg, uint32_t phys) {
    NativeCandidate& c = candidates().rows[ci];
    if (c.state == kCandidateBlacklisted || c.segment != seg) return false;
    bool inside = false;
    uint32_t lowest = 0xFFFFFFFFu;
    for (int r = 0; r < c.range_count; ++r) {
        if (phys >= c.range_start[r] && (uint64_t)phys < (uint64_t)c.range_start[r] + c.range_len[r]) inside = true;
        if (c.range_start[r] < lowest) lowest = c.range_start[r];
    }
    if (!inside || lowest != c.entry || static_page_saturated(phys)) return false;
    return validate(c);
}

// The best valid candidate whose body holds pc: highest tier, then the latest registered.
int overlay_find_by_range(uint32_t seg, uint32_t phys) {
    const CandidateTable& ct = candidates();
    uint32_t key = seg | phys;
    RangePcEntry& rc = s_dispatch.range_pc_cache[(key * 14769u) & (kRangePcCacheSize - 1)];
    if (rc.key == key && rc.reg_gen == ct.registration_gen && rc.cand >= 0 && rc.cand < ct.count &&
        range_candidate_matches(rc.cand, seg, phys))
        return rc.cand;
    int best = -1;
    auto consider = [&](int ci) {
        if (!range_candidate_matches(ci, seg, phys)) return;
        if (best < 0 || ct.rows[ci].tier_rank > ct.rows[best].tier_rank ||
            (ct.rows[ci].tier_rank == ct.rows[best].tier_rank && ci > best))
            best = ci;
    };
    if (ct.range_overflow) {
        for (int ci = 0; ci < ct.count; ++ci) consider(ci);
    } else if (phys < kRamWindow) {
        for (int li = ct.by_page.head[page_of(phys)]; li >= 0; li = ct.by_page.links[li].next)
            consider(ct.by_page.links[li].row);
    }
    if (best >= 0) rc = {key, ct.registration_gen, best};
    return best;
}

struct Choice {
    int ci = -1;
    bool better_than(int other) const {
        if (other < 0) return true;
        const ShardCacheEntry &a = cache().rows[ci], &b = cache().rows[other];
        if (a.tier_rank != b.tier_rank) return a.tier_rank > b.tier_rank;
        if (a.mtime != b.mtime) return a.mtime > b.mtime;
        return strcmp(a.path, b.path) > 0;
    }
};

bool shard_eligible(int ci, uint32_t seg) {
    const ShardCacheEntry& e = cache().rows[ci];
    return e.indexed && !e.tried && !e.suppressed && e.segment == seg && !path_is_loaded(e.path);
}

bool bundle_matches(int ci) {
    for (int r = lazy().bundle_head[ci]; r >= 0; r = lazy().rows[r].next_bundle)
        if (!lazy_man_matches(lazy().rows[r])) return false;
    return true;
}

uint32_t recovered_region(uint32_t phys) {
    if (phys >= kRamWindow) return phys & ~0xFFFu;
    uint32_t page = page_of(phys);
    uint32_t floor_page = in_kernel_window(phys)          ? 0
                          : phys < g_overlay_region_floor ? page_of(kKernelWindowEnd)
                                                          : page_of(g_overlay_region_floor);
    while (page > floor_page && page_dirty(page - 1) && page_dirty(page)) --page;
    return page << kPageShift;
}

int try_load_region(uint32_t seg, uint32_t phys) {
    if (!loads_allowed()) return 0;
    uint64_t t0 = psx::codegen_debug_seams.host_span_begin();
    s_stats.lazy_attempted = true;
    const uint32_t region = recovered_region(phys);
    bool known = false;
    for (uint32_t i = 0; i < s_dispatch.recovered_n; ++i) known |= s_dispatch.recovered[i] == region;
    if (!known && s_dispatch.recovered_n < kRecoveredCap) s_dispatch.recovered[s_dispatch.recovered_n++] = region;

    int loaded = 0;
    for (int attempt = 0; attempt < cache().count && !loaded; ++attempt) {
        int best_region = -1, best_whole = -1;
        auto offer = [&](int row, bool need_region) {
            LazyManifest& lm = lazy().rows[row];
            int ci = lm.owner;
            if (!shard_eligible(ci, seg) || !lazy_man_matches(lm)) return;
            bool region_match = (cache().rows[ci].region_base & kPhysMask) == region;
            if (need_region && !region_match) return;
            if (region_match && (Choice{ci}).better_than(best_region)) best_region = ci;
            if (!need_region && bundle_matches(ci) && (Choice{ci}).better_than(best_whole)) best_whole = ci;
        };
        const uint32_t pc = seg | phys;
        for (int r = lazy().entry_head[entry_hash(pc)]; r >= 0; r = lazy().rows[r].next_entry)
            if (lazy().rows[r].rec.entry == pc) offer(r, false);
        if (best_region < 0 && phys < kRamWindow) {
            for (int li = lazy().pages.head[page_of(phys)]; li >= 0; li = lazy().pages.links[li].next) {
                const ManifestEntry& m = lazy().rows[lazy().pages.links[li].row].rec;
                bool contains = false;
                for (int k = 0; k < m.range_count && !contains; ++k) {
                    uint32_t s = m.range_start[k] & kPhysMask;
                    contains = phys >= s && (uint64_t)phys < (uint64_t)s + m.range_len[k];
                }
                if (contains) offer(lazy().pages.links[li].row, true);
            }
        }
        int pick = best_whole >= 0 ? best_whole : best_region;
        if (best_whole >= 0 && best_region >= 0 &&
            cache().rows[best_region].tier_rank > cache().rows[best_whole].tier_rank)
            pick = best_region;
        if (pick < 0) break;
        char path[kPathCap];
        memcpy(path, cache().rows[pick].path, kPathCap);
        if (load_one_dll(path, nullptr) != 0) {
            loaded = 1;
        } else {
            int again = cache_index_find(path);
            if (again >= 0) cache().rows[again].tried = 1;
        }
    }
    psx::host_span_end(psx::LoaderSpan::LazyRegionLoad, t0, phys);
    return loaded;
}

} // namespace

void native_call(const NativeCandidate& c, CPUState* ctx) {
    const int32_t phase = g_exec_phase;
    void (*const saved)(void) = g_overlay_flush_pending_cycles;
    if (saved) saved();
    g_overlay_flush_pending_cycles = (c.owner >= 0 && c.owner < kMaxLoadedDlls) ? libraries().flush[c.owner] : nullptr;
    psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    g_exec_phase = 2;
    c.fn(ctx);
    if (g_overlay_flush_pending_cycles) g_overlay_flush_pending_cycles();
    g_overlay_flush_pending_cycles = saved;
    psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    g_exec_phase = phase;
}

namespace {

bool ci_budget_allows() {
    if (!irq().budget) return true;
    IrqPolicy& p = irq();
    if (p.last_checked && psx_cycle_count - *p.last_checked < p.budget) return false;
    p.last_checked = psx_cycle_count;
    return true;
}

// Runs a selected, valid candidate; the miss reason when it did not run.
std::optional<MissReason> run_selected(CPUState* ctx, uint32_t pc, int ci, uint32_t also_blocked_pc) {
    NativeCandidate& c = candidates().rows[ci];
    const uint32_t phys = pc & kPhysMask;
    if (c.device_touch) return kMissDeviceTouch;
    if (!tracked_ready(c.owner)) {
        s_dispatch.tracked_refused_pc = pc;
        return kMissTrackedPending;
    }
    if (shadow_diff_applies(ci, phys)) {
        if (psx_get_in_exception()) {
            shadow_note_interior_gated();
            return kMissShadowInException;
        }
        shadow_diff_run(ctx, pc, ci);
        s_direct.after_run_valid = false;
        return std::nullopt;
    }
    if (!native().enabled || native_blocked(c.entry) ||
        (also_blocked_pc != c.entry && native_blocked(also_blocked_pc))) {
        ++s_stats.would_run;
        return kMissBlocked;
    }
    if (tier_hold_active()) {
        witness_dispatch_refused(phys);
        return kMissBlocked;
    }
    // The interpreter's calls come here without passing a dispatch.
    fntrace_note_arrival(ctx, pc);
    const uint32_t ring = diag_native_begin(c.entry, c.crc);
    const uint32_t outer = s_native_inprogress;
    s_native_inprogress = c.entry;
    // Nothing of the dispatch's books changed on the way here: calls the callee makes may
    // still go direct.
    const bool quiet = direct_witness_holds();
    note_native_entry();
    if (quiet) set_direct_witness(true);
    const bool pushed = s_dispatch.call_depth < kNativeCallStackCap;
    if (pushed) s_dispatch.call_stack[s_dispatch.call_depth++] = ci;
    if (in_kernel_window(phys)) ++s_stats.native_kernel;
    ctx->pc = pc;
    const bool fp = overlay_fp_enabled();
    uint32_t fp_in[OVERLAY_FP_REGS];
    if (fp) overlay_regs_snap(ctx, fp_in);
    native_call(c, ctx);
    if (fp) overlay_fp_log(c.entry, fp_in, ctx, 1);
    if (irq().post_pump && ci_budget_allows()) {
        if (ctx->pc)
            psx_check_interrupts_at(ctx, ctx->pc);
        else
            psx_check_interrupts(ctx);
    }
    if (pushed && s_dispatch.call_depth > 0) --s_dispatch.call_depth;
    diag_native_end(ring);
    s_native_inprogress = outer;
    if (s_dispatch.bad_pending) {
        s_dispatch.bad_pending = false;
        if (native().entries) --native().entries;
        if (in_kernel_window(phys) && s_stats.native_kernel) --s_stats.native_kernel;
        s_direct.after_run_valid = false;
        return kMissBadEntry;
    }
    if ((pc & kSegmentMask) != kKseg0) ++s_stats.segment_native;
    s_direct.after_run_valid = ctx->pc == 0;
    s_direct.after_run = quiet_mark();
    return std::nullopt;
}

// First valid candidate of seg for phys in chain order; reports whether stale ones exist.
int select_exact(uint32_t seg, uint32_t phys, bool* chain_of_seg, bool* stale_seen) {
    *chain_of_seg = false;
    for (int ci = idx_head(phys); ci >= 0; ci = candidates().rows[ci].next) {
        NativeCandidate& c = candidates().rows[ci];
        if (c.segment != seg) continue;
        *chain_of_seg = true;
        if (c.state == kCandidateBlacklisted) continue;
        if (validate(c)) return ci;
    }
    if (*chain_of_seg) *stale_seen = true;
    return -1;
}

// Refusals that need no lookup.
std::optional<MissReason> refused_before_lookup(uint32_t seg, uint32_t phys) {
    if (static_page_saturated(phys)) return kMissPageSaturated;
    if (tier_hold_active()) {
        witness_dispatch_refused(phys);
        return kMissBlocked;
    }
    if (!served_segment(seg)) return kMissNotServed;
    return std::nullopt;
}

// A lazy load for modified static text counts against its page's limit.
void note_modtext_load(uint32_t phys) {
    const bool plain =
        in_kernel_window(phys) || phys >= g_overlay_region_floor || (phys < kRamWindow && page_dirty(page_of(phys)));
    if (plain) return;
    ++s_stats.modtext_loads;
    if (phys < kRamWindow) {
        uint8_t& n = s_dispatch.modtext_page_loads[page_of(phys)];
        if (n < 255 && ++n == kSwitches.modtext_load_limit.get()) ++s_stats.pages_at_limit;
    }
}

// Outside the load window: modified static text at its load limit, or simply not served.
MissReason miss_outside_window(uint32_t pc, uint32_t phys) {
    const bool at_limit =
        in_static_image(phys) && phys < kRamWindow && !page_dirty(page_of(phys)) && page_text_modified(page_of(phys)) &&
        s_dispatch.modtext_page_loads[page_of(phys)] >= kSwitches.modtext_load_limit.get() && lazy_has_exact_entry(pc);
    return at_limit ? kMissModtextLimit : kMissNotServed;
}

// The shards whose code holds pc (an entry there, or a function whose body does) and still
// matches RAM, best first, loaded until one registers a candidate for pc. Unlike a lazy load
// this ignores the page's dirty state: a restored state may stop anywhere in clean text.
bool load_shards_serving(uint32_t seg, uint32_t phys) {
    const uint32_t pc = seg | phys;
    bool chain = false, stale = false;
    for (int attempt = 0; attempt < cache().count; ++attempt) {
        int best = -1;
        auto offer = [&](int row) {
            LazyManifest& lm = lazy().rows[row];
            if (shard_eligible(lm.owner, seg) && lazy_man_matches(lm) && (Choice{lm.owner}).better_than(best))
                best = lm.owner;
        };
        for (int r = lazy().entry_head[entry_hash(pc)]; r >= 0; r = lazy().rows[r].next_entry)
            if (lazy().rows[r].rec.entry == pc) offer(r);
        if (phys < kRamWindow)
            for (int li = lazy().pages.head[page_of(phys)]; li >= 0; li = lazy().pages.links[li].next) {
                const ManifestEntry& m = lazy().rows[lazy().pages.links[li].row].rec;
                for (int k = 0; k < m.range_count; ++k) {
                    const uint32_t start = m.range_start[k] & kPhysMask;
                    if (phys >= start && (uint64_t)phys < (uint64_t)start + m.range_len[k]) {
                        offer(lazy().pages.links[li].row);
                        break;
                    }
                }
            }
        if (best < 0) return false;
        char path[kPathCap];
        memcpy(path, cache().rows[best].path, kPathCap);
        if (load_one_dll(path, nullptr) == 0) {
            const int again = cache_index_find(path);
            if (again >= 0) cache().rows[again].tried = 1;
            continue;
        }
        if (select_exact(seg, phys, &chain, &stale) >= 0) return true;
    }
    return false;
}

} // namespace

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
    // Opcodes that need a closer look: SPECIAL (JR, JALR), REGIMM to BGTZ, the coprocessor
    // ops (their branches) and the likely branches. The rest, most of any code, pass on one test.
    constexpr uint64_t kLookCloser = (1ull << kOpSpecial) | (((1ull << (kOpBgtz + 1)) - 1) & ~1ull) |
                                     (((1ull << (kOpBgtzl + 1)) - 1) & ~((1ull << kOpCop0) - 1));
    for (int r = 0; r < n; ++r) {
        for (uint32_t off = 0; off < lens[r]; off += 4) {
            const uint32_t a = starts[r] + off, w = le_word(a), op = w >> 26;
            if (!((kLookCloser >> op) & 1)) continue;
            if (op == kOpSpecial && funct_of(w) != kFunctJr && funct_of(w) != kFunctJalr) continue;
            if (is_likely(w) || is_cop_branch(w)) return false;
            if (op == kOpRegimm && !is_plain_regimm(w)) return false;
            if (!is_jump_or_branch(w)) continue;
            const uint32_t slot = a + 4;
            if (slot > 0x7FFFFCu || !in_ranges(slot)) return false;
            const uint32_t sw = le_word(slot);
            if (is_jump_or_branch(sw) || is_likely(sw) || is_cop_branch(sw)) return false;
        }
    }
    return true;
}

bool ranges_match_ram(const uint32_t* starts, const uint32_t* lens, int n, uint32_t crc, uint32_t* live_out) {
    uint32_t live = 0;
    const bool ok =
        ranges_live_crc(starts, lens, n, &live) && live == crc && ranges_delay_slots_hashed(starts, lens, n);
    if (live_out) *live_out = live;
    return ok;
}

void advance_load_generation() {
    if (++s_dispatch.load_gen == 0) {
        memset(s_dispatch.miss_cache, 0, sizeof s_dispatch.miss_cache);
        s_dispatch.load_gen = 1;
    }
}

void forget_recovered_regions() { s_dispatch.recovered_n = 0; }

uint64_t would_run_count() { return s_stats.would_run; }
uint32_t recovered_region_of(uint32_t phys) { return recovered_region(phys); }

void forget_matched_bytes() { s_matched_bytes.clear(); }

void dispatch_reset() {
    forget_direct_witness();
    memset(s_dispatch.range_pc_cache, 0xFF, sizeof s_dispatch.range_pc_cache);
    candidates().range_overflow = false;
}

static void dispatch_reset_all() {
    memset(&s_dispatch, 0, sizeof s_dispatch);
    s_native_inprogress = 0;
    memset(s_dispatch.range_pc_cache, 0xFF, sizeof s_dispatch.range_pc_cache);
    s_dispatch.write_gen = s_dispatch.load_gen = 1;
    s_stats = DispatchStats{};
    diagnostics_reset();
    shadow_reset();
    forget_first_use_switches();
    g_psx_zad_mode = 0;
    g_overlay_flush_pending_cycles = nullptr;
    psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    forget_direct_witness();
    s_direct.allowed = true;
    s_direct.direct = s_direct.dispatched = 0;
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
    setup().initialised = false;
}
} // namespace psx

namespace {
// Runs an interrupt check with a pending CD-ROM interrupt hidden while its delivery is deferred.
template <typename Check>
void check_with_cdrom_deferred(Check check) {
    const bool hide_cd = irq().defer_cdrom && (i_stat & kIrqCdrom);
    if (hide_cd) i_stat &= ~kIrqCdrom;
    check();
    if (hide_cd) i_stat |= kIrqCdrom;
}

} // namespace

extern "C" {

int overlay_loader_init(const char* cache_root, const char* game_id, uint32_t config_hash) {
    tables_first_use();
    native().perf_diag = kSwitches.perf_diag.get();
    dispatch_reset();
    snprintf(setup().cache_root, sizeof setup().cache_root, "%s", cache_root ? cache_root : "");
    snprintf(setup().game_id, sizeof setup().game_id, "%s", game_id ? game_id : "");
    setup().config_hash = config_hash;
    publication_forget_root();
    ds_init(setup().cache_root, setup().game_id);
    fill_callbacks();
    scan_cache_dir();
    load_bios_resident_shards();
    read_start_env();
    psx_precise_slice_init_from_env(); // compiled code tests its flag at every block start
    setup().initialised = true;
    return 1;
}

int overlay_loader_is_initialised(void) { return setup().initialised ? 1 : 0; }

int overlay_loader_dispatch(CPUState* ctx, uint32_t pc) {
    s_dispatch.tracked_refused_pc = kNoPc;
    if (!setup().initialised) return 0;
    const uint32_t seg = pc & kSegmentMask, phys = pc & kPhysMask;
    auto miss = [&](MissReason why) {
        count_miss(phys, why, seg);
        return 0;
    };
    if (auto why = refused_before_lookup(seg, phys)) return miss(*why);
    const bool in_window = lazy_load_window_contains(seg, phys);
    if (in_window && miss_cache_hit(pc)) return miss(kMissCached);
    bool stale_seen = false;
    for (int pass = 0; pass < 2; ++pass) {
        bool chain = false;
        const int ci = select_exact(seg, phys, &chain, &stale_seen);
        if (ci >= 0) {
            auto why = run_selected(ctx, pc, ci, candidates().rows[ci].entry);
            return why ? miss(*why) : 1;
        }
        if (g_psx_zad_mode && !chain) {
            const int rc = overlay_find_by_range(seg, phys);
            zad_probe_observe(seg, phys, rc);
            if (rc >= 0 && candidates().rows[rc].device_touch) zad_probe_outcome(phys, 3);
            if (rc >= 0 && !candidates().rows[rc].device_touch) {
                auto why = run_selected(ctx, pc, rc, phys);
                zad_probe_outcome(phys, !why ? 2 : *why == kMissShadowInException ? 5 : 4);
                return why ? miss(*why) : 1;
            }
        }
        if (pass == 0 && in_window && try_load_region(seg, phys)) {
            note_modtext_load(phys);
            continue; // once more, with the loaded shard
        }
        break;
    }
    if (in_window) {
        miss_cache_store(pc);
        return miss(stale_seen ? kMissStale : kMissNothing);
    }
    return miss(miss_outside_window(pc, phys));
}

int overlay_loader_native_owns_text(uint32_t pc) {
    if (!native().enabled || s_dispatch.tracked_refused_pc == pc) return 0;
    // Text a running function rewrote: its compiled code left for the interpreter there.
    const uint32_t phys = pc & kPhysMask;
    const uint32_t n = std::min(s_dispatch.taken_out_spans, kTakenOutSpans);
    for (uint32_t k = 0; k < n; ++k)
        if (phys >= s_dispatch.taken_out_lo[k] && phys < s_dispatch.taken_out_hi[k]) return 0;
    // Text that no registered function reaches and no shard in the cache holds code for (a
    // state restored where nothing was compiled): its bytes are the only way the game can run.
    const CandidateTable& ct = candidates();
    if (!ct.range_overflow && !lazy().overflow && phys < kRamWindow && ct.by_page.head[page_of(phys)] < 0 &&
        lazy().pages.head[page_of(phys)] < 0)
        return 0;
    return 1;
}

int overlay_loader_prepare_resume(uint32_t pc) {
    if (!setup().initialised || !native().enabled || !loads_allowed()) return 0;
    const uint32_t seg = pc & kSegmentMask, phys = pc & kPhysMask;
    if (refused_before_lookup(seg, phys)) return 0;
    bool chain = false, stale = false;
    if (select_exact(seg, phys, &chain, &stale) >= 0) return 1;
    return load_shards_serving(seg, phys) ? 1 : 0;
}

int overlay_loader_can_enter(uint32_t pc) {
    if (!setup().initialised) return 0;
    const uint32_t seg = pc & kSegmentMask, phys = pc & kPhysMask;
    if (refused_before_lookup(seg, phys)) return 0;
    bool chain = false, stale_seen = false;
    if (select_exact(seg, phys, &chain, &stale_seen) >= 0) return 1;
    if (!g_psx_zad_mode || chain) return 0;
    const int rc = overlay_find_by_range(seg, phys);
    return rc >= 0 && !candidates().rows[rc].device_touch ? 1 : 0;
}

int overlay_loader_call_native(CPUState* ctx, uint32_t pc) {
    if (!setup().initialised || !native().enabled) return 0;
    const uint32_t seg = pc & kSegmentMask, phys = pc & kPhysMask;
    if (!served_segment(seg)) return 0;
    const CandidateTable& ct = candidates();
    bool exists = false;
    for (int ci = idx_head(phys); ci >= 0 && !exists; ci = ct.rows[ci].next) exists = ct.rows[ci].segment == seg;
    if (!exists && !lazy_has_exact_entry(pc)) return 0;
    const bool unit_defer = kSwitches.unit_defer.get();
    if (unit_defer) ++g_call_unit_depth;
    int ran = overlay_loader_dispatch(ctx, pc);
    if (unit_defer && g_call_unit_depth > 0) --g_call_unit_depth;
    return ran;
}

int overlay_loader_is_candidate(uint32_t address) {
    if (!setup().initialised || (address & 3)) return 0;
    uint32_t phys = address & kPhysMask;
    if (phys >= kRamWindow) return 0;
    return (lazy().exact_entries[phys >> 7] >> ((phys >> 2) & 31)) & 1;
}

void overlay_loader_note_code_write(void) {
    if (++s_dispatch.write_gen == 0) {
        memset(s_dispatch.miss_cache, 0, sizeof s_dispatch.miss_cache);
        s_dispatch.write_gen = 1;
    }
}

namespace {
void note_taken_out_span(const NativeCandidate& c) {
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (int r = 0; r < c.range_count; ++r) {
        lo = std::min(lo, c.range_start[r]);
        hi = std::max(hi, c.range_start[r] + c.range_len[r]);
    }
    // The oldest spans give way: their text is left to native code again, as before.
    const uint32_t k = s_dispatch.taken_out_spans++ % kTakenOutSpans;
    s_dispatch.taken_out_lo[k] = lo;
    s_dispatch.taken_out_hi[k] = hi;
}
} // namespace

void overlay_loader_active_write_check(uint32_t address, uint32_t length) {
    const uint64_t lo = address & kPhysMask, hi = lo + length;
    bool hit = false;
    for (int i = 0; i < s_dispatch.call_depth; ++i) {
        NativeCandidate& c = candidates().rows[s_dispatch.call_stack[i]];
        bool overlap = false;
        for (int r = 0; r < c.range_count && !overlap; ++r)
            overlap = lo < (uint64_t)c.range_start[r] + c.range_len[r] && c.range_start[r] < hi;
        if (!overlap) continue;
        // Every write over a running function is told to compiled code, which decides whether
        // it rewrote an instruction of its own; the function is taken out at the first.
        hit = true;
        if (c.state == kCandidateBlacklisted) continue;
        if (c.state == kCandidateValid && candidates().valid > 0) --candidates().valid;
        c.state = kCandidateBlacklisted;
        forget_direct_verdicts();
        ++s_dispatch.selfmod_blacklists;
        note_taken_out_span(c);
        s_dispatch.selfmod_pc = g_debug_last_store_pc;
        s_dispatch.selfmod_addr = address;
        s_dispatch.selfmod_len = length;
        msg("blacklist self-mod entry 0x%08X (write 0x%08X)", c.entry, address);
    }
    if (!hit) return;
    const uint32_t gen = ++g_overlay_selfmod_gen;
    s_dispatch.selfmod_writes[gen % kSelfmodWrites] = {gen, (uint32_t)lo, (uint32_t)hi};
}

int overlay_selfmod_overlaps(uint32_t since, const uint32_t* ranges, uint32_t count) {
    const uint32_t newer = g_overlay_selfmod_gen - since;
    if (newer == 0) return 0;
    if (newer > kSelfmodWrites) return 1; // some are no longer known: as if they hit
    for (uint32_t k = 1; k <= newer; ++k) {
        const SelfmodWrite& w = s_dispatch.selfmod_writes[(since + k) % kSelfmodWrites];
        for (uint32_t r = 0; r < count; ++r) {
            const uint32_t start = ranges[2 * r] & kPhysMask, end = start + ranges[2 * r + 1];
            if (w.lo < end && start < w.hi) return 1;
        }
    }
    return 0;
}

void overlay_loader_resync_validation_after_restore(void) {
    // Every generation sum becomes one no page can give: the next dispatch of each checks its bytes.
    CandidateTable& ct = candidates();
    for (int i = 0; i < ct.count; ++i) ct.rows[i].gen_sum = (int32_t)((uint32_t)ct.rows[i].gen_sum + 0x80000000u);
}

void overlay_loader_clear_lazy_miss(void) {
    forget_direct_witness();
    advance_load_generation();
    forget_recovered_regions();
}

void overlay_loader_check_cache(uint32_t, uint32_t) {}

namespace {
// A call-out of compiled code during which a write went over running compiled code comes
// back with OVERLAY_PC_SELFMOD in place of its ordinary end (0 or the return address): the
// caller then asks whether the write hit code of its own.
void tell_selfmod(CPUState* ctx, uint32_t gen_before, uint32_t back_at) {
    if (g_overlay_selfmod_gen == gen_before || (ctx->pc != 0 && ctx->pc != back_at)) return;
    g_overlay_selfmod_since = gen_before;
    ctx->pc = OVERLAY_PC_SELFMOD;
}
} // namespace

void overlay_dispatch_call_probed(CPUState* ctx, uint32_t target, uint32_t return_pc) {
    const uint32_t gen = g_overlay_selfmod_gen;
    if (!g_xprobe_unwatched) dirty_ram_xprobe_call_note(ctx, target, PSX_XOP_JAL, 0);
    ++g_mixed_depth;
    const int32_t phase = g_exec_phase;
    g_exec_phase = 3;
    psx_dispatch_call(ctx, target, return_pc);
    settle_direct_witness();
    g_exec_phase = phase;
    --g_mixed_depth;
    if (!g_xprobe_unwatched) dirty_ram_xprobe_call_note(ctx, return_pc, PSX_XOP_JR, 1);
    tell_selfmod(ctx, gen, return_pc);
}

namespace {

// What overlay_direct_enter keeps for overlay_direct_leave, on the compiled caller's stack.
struct DirectFrame {
    void (*saved_flush)(void);
    uint32_t target;
    int32_t ci;
    int32_t saved_phase;
    int32_t saved_interp;
    uint32_t outer_inprogress;
    uint32_t ring;
    bool pushed;
    uint32_t selfmod_gen;
};
static_assert(sizeof(DirectFrame) <= sizeof(OverlayDirectFrame), "the frame fits the caller's words");

// A call site's cell holds, at the layout it was filled at, the candidate the dispatch of
// seg|phys would select while it stays valid (the first of the segment in chain order that is
// not blacklisted) when the loader's own tests passed for it there, else -1. Their inputs
// change only through the loader, which moves the layout with each change that could refuse;
// a cached refusal only sends calls through the dispatch, which is always right.

// The loader's own tests of a call of c at seg|phys: served, not on a page the interpreter
// keeps (a saturated one is not cached, its dirty state being the machine's), no hold, no
// shadow diff, native execution on, nothing blocked, no logging around the run, no pump after it.
bool direct_loader_tests_pass(uint32_t seg, uint32_t phys, const NativeCandidate& c) {
    if (!s_direct.allowed || !setup().initialised || !served_segment(seg)) return false;
    if (phys < kRamWindow && s_dispatch.taken_out[page_of(phys)] >= kTakenOutSaturation) return false;
    return !tier_hold_active() && !c.device_touch && !diff_mode() && native().enabled && native_block_count() == 0 &&
           !overlay_fp_enabled() && !irq().post_pump;
}

// The candidate of a call site whose cell is out of date, cleared or -1 (also when that
// candidate does not run fn).
__attribute__((noinline)) int direct_row_refill(uint32_t seg, uint32_t phys, OverlayFunctionFn fn,
                                                OverlayDirectCell* cell) {
    CandidateTable& ct = candidates();
    if (ct.registration_gen != s_direct.seen_registration) {
        s_direct.seen_registration = ct.registration_gen;
        forget_direct_verdicts();
    }
    int first = -1;
    for (int ci = idx_head(phys); ci >= 0 && first < 0; ci = ct.rows[ci].next)
        if (ct.rows[ci].segment == seg && ct.rows[ci].state != kCandidateBlacklisted) first = ci;
    // A companion's calls name the callee's tracked copy.
    const bool runs_fn = first >= 0 && (ct.rows[first].fn == fn || ct.rows[first].tracked == fn);
    cell->row = runs_fn && direct_loader_tests_pass(seg, phys, ct.rows[first]) ? first : -1;
    cell->layout = s_direct.layout;
    return cell->row;
}

// The cleared candidate of a call site, or -1.
inline int direct_row(uint32_t seg, uint32_t phys, OverlayFunctionFn fn, OverlayDirectCell* cell) {
    const bool current = cell->layout == s_direct.layout && candidates().registration_gen == s_direct.seen_registration;
    if (__builtin_expect(current, 1)) return cell->row;
    return direct_row_refill(seg, phys, fn, cell);
}

// Whether the dispatch of target, called with return_pc, would do nothing but run fn: every
// step it takes before and after the run either finds nothing to do here or is done by the
// direct path as well.
int direct_candidate(uint32_t target, uint32_t return_pc, OverlayFunctionFn fn, OverlayDirectCell* cell) {
    const uint32_t seg = target & kSegmentMask, phys = target & kPhysMask;
    // The backend and the dirty-RAM dispatch: nothing of their own for this pc.
    if (target == return_pc || target == PSX_EXCEPTION_SENTINEL) return -1;
    // Text translation looks at every call's arguments, which only the dispatch shows it.
    if (psx::codegen_enhance_seams.text_xlate_hooks_active()) return -1;
    if (!direct_witness_holds() || g_pczero_count == 0) return -1;
    if (g_psx_dispatch_depth > dirty_ram_recursion_limit()) return -1;
    uint32_t span_lo = 0, span_hi = 0;
    dirty_ram_span_get(&span_lo, &span_hi);
    if (span_hi != 0 && phys >= span_lo && phys < span_hi) return -1;
    if (!psx_bios_call_is_plain(target)) return -1;
    // The loader's dispatch: no refusal, no cached miss, the same candidate, valid at the
    // page generations it was last checked at, and none of the switches that add to a run.
    const int ci = direct_row(seg, phys, fn, cell);
    if (ci < 0) return -1;
    if (miss_cache_hit(target) && lazy_load_window_contains(seg, phys)) return -1;
    NativeCandidate& c = candidates().rows[ci];
    if (!tracked_ready(c.owner)) return -1;
    // Validation last, as the dispatch would run it here: by generations when its pages are
    // unchanged, else by CRC, unless a failed check could take its static text out (which the
    // dispatch weighs before validating), when the dispatch checks it instead.
    const int32_t sum = ranges_gen_sum(c.range_start, c.range_len, c.range_count);
    if (!(c.state == kCandidateValid && sum == c.gen_sum) && !taken_out_unaffected(c)) return -1;
    return validate_at(c, sum) ? ci : -1;
}

} // namespace

int overlay_direct_enter(CPUState* ctx, uint32_t target, uint32_t return_pc, OverlayFunctionFn fn,
                         OverlayDirectCell* cell, OverlayDirectFrame* frame) {
    const int ci = direct_candidate(target, return_pc, fn, cell);
    if (ci < 0) {
        ++s_direct.dispatched;
        return 0;
    }
    ++s_direct.direct;
    DirectFrame* f = new (frame) DirectFrame{};
    f->selfmod_gen = g_overlay_selfmod_gen;
    NativeCandidate& c = candidates().rows[ci];
    const uint32_t phys = target & kPhysMask;
    void (*const flush)(void) = (c.owner >= 0 && c.owner < kMaxLoadedDlls) ? libraries().flush[c.owner] : nullptr;
    // The caller may come with cycles not yet charged, in the word the callee counts on in:
    // charged here only where something reads the clock before the callee does.
    if (flush && (!g_xprobe_unwatched || fntrace_arrival_starts_game(target))) flush();
    // The call slot, the backend and the dirty-RAM dispatch up to its native attempt.
    if (!g_xprobe_unwatched) dirty_ram_xprobe_call_note(ctx, target, PSX_XOP_JAL, 0);
    ++g_mixed_depth;
    f->saved_phase = g_exec_phase;
    g_exec_phase = 3;
    fntrace_maybe_mark_game_started(ctx, target);
    ++g_psx_dispatch_depth;
    f->saved_interp = g_dirty_interp_active;
    g_dirty_interp_active = 1;
    // The run, as the dispatch does it.
    f->target = target;
    f->ci = ci;
    f->ring = diag_native_begin(c.entry, c.crc);
    f->outer_inprogress = s_native_inprogress;
    s_native_inprogress = c.entry;
    const uint64_t entries = native().entries;
    note_native_entry();
    s_direct.witness += native().entries - entries; // this run's own count
    f->pushed = s_dispatch.call_depth < kNativeCallStackCap;
    if (f->pushed) s_dispatch.call_stack[s_dispatch.call_depth++] = ci;
    if (in_kernel_window(phys)) ++s_stats.native_kernel;
    ctx->pc = target;
    f->saved_flush = g_overlay_flush_pending_cycles;
    if (f->saved_flush && f->saved_flush != flush) f->saved_flush();
    g_overlay_flush_pending_cycles = flush;
    psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    g_exec_phase = 2;
    return 1;
}

void overlay_direct_leave(CPUState* ctx, uint32_t return_pc, OverlayDirectFrame* frame) {
    DirectFrame* f = reinterpret_cast<DirectFrame*>(frame);
    const uint32_t phys = f->target & kPhysMask;
    // Back in the caller's word, the cycles are the caller's to charge (it charges them unless
    // that would only add them); a redirect, a note of the clock or another word charges here.
    if (g_overlay_flush_pending_cycles &&
        (g_overlay_flush_pending_cycles != f->saved_flush || ctx->pc != 0 || !g_xprobe_unwatched))
        g_overlay_flush_pending_cycles();
    g_overlay_flush_pending_cycles = f->saved_flush;
    psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
    g_exec_phase = 1;
    if (f->pushed && s_dispatch.call_depth > 0) --s_dispatch.call_depth;
    diag_native_end(f->ring);
    s_native_inprogress = f->outer_inprogress;
    if (s_dispatch.bad_pending) { // only the runtime's own code reports one: counted as the dispatch would
        s_dispatch.bad_pending = false;
        if (native().entries) --native().entries;
        if (in_kernel_window(phys) && s_stats.native_kernel) --s_stats.native_kernel;
        count_miss(phys, kMissBadEntry, f->target & kSegmentMask);
    } else if ((f->target & kSegmentMask) != kKseg0) {
        ++s_stats.segment_native;
    }
    // The end of the dirty-RAM dispatch: still quiet, its latch already set, nothing to poll.
    if (direct_witness_holds() && ctx->pc == 0) {
        ++g_pczero_count;
        ++s_direct.witness;
    } else {
        if (ctx->pc == 0) ++g_pczero_count;
        s_direct.witness_valid = false;
    }
    g_dirty_interp_active = f->saved_interp;
    g_exec_phase = 3;
    if (g_psx_dispatch_depth > 0) --g_psx_dispatch_depth;
    // The backend's loop: a redirect is dispatched on to the return address.
    if (ctx->pc != 0) {
        psx_dispatch_call(ctx, ctx->pc, return_pc);
        settle_direct_witness();
    }
    g_exec_phase = f->saved_phase;
    --g_mixed_depth;
    if (!g_xprobe_unwatched) dirty_ram_xprobe_call_note(ctx, return_pc, PSX_XOP_JR, 1);
    tell_selfmod(ctx, f->selfmod_gen, return_pc);
}

void overlay_loader_set_direct_calls(int on) {
    s_direct.allowed = on != 0;
    forget_direct_verdicts();
}

void overlay_loader_direct_call_counts(uint64_t* direct, uint64_t* dispatched) {
    if (direct) *direct = s_direct.direct;
    if (dispatched) *dispatched = s_direct.dispatched;
}

// Suppressed checks between two debug-server polls (a few milliseconds of a game's loop).
constexpr uint64_t kSuppressedPollMask = 1023;

static bool ci_skip(CPUState* ctx) {
    if (kSwitches.unit_irq_defer.get() && g_call_unit_depth > 0) {
        ++s_stats.ci_defer;
        return true;
    }
    bool suppress = shadow_active(); // the shadow's own runs are compared, not interrupted
    if (!suppress && irq().suppress) {
        ++irq().suppress_counter;
        suppress = irq().rate == 0 || (irq().suppress_counter % irq().rate) != 0;
        // The game's own code runs compiled, so with every check suppressed the interrupt
        // check's host polls would never run again: the debug server still gets its turn
        // (and with it the command that ends the suppression).
        if (suppress && (irq().suppress_counter & kSuppressedPollMask) == 0)
            psx::post_mortem_seams.debug_server_poll(0);
    }
    if (!suppress && irq().no_cdrom && (i_stat & i_mask) == kIrqCdrom) suppress = true;
    if (suppress || !ci_budget_allows()) {
        ++s_stats.ci_suppress;
        ++irq().suppressed;
        return true;
    }
    if ((i_stat & i_mask) == 0) {
        ++s_stats.ci_none;
        // With idle skip on, the check still runs: its idle-loop detector must see this
        // poll as it sees the interpreter's.
        return psx_idle_skip_is_enabled() == 0;
    }
    const uint32_t sr = ctx->cop0[PSX_COP0_SR];
    if (!(sr & kSrIec) || !(sr & kSrIm2)) {
        ++s_stats.ci_masked;
        return true;
    }
    if (!psx_interrupt_delivery_needed(ctx)) {
        ++s_stats.ci_not_needed;
        return true;
    }
    ++s_stats.ci_deliver;
    return false;
}

void overlay_ci_wrapper(CPUState* ctx) {
    if (!ci_skip(ctx)) check_with_cdrom_deferred([&] { psx_check_interrupts(ctx); });
}

void overlay_ci_at_wrapper(CPUState* ctx, uint32_t pc) {
    const uint32_t gen = g_overlay_selfmod_gen;
    if (!ci_skip(ctx)) check_with_cdrom_deferred([&] { psx_check_interrupts_at(ctx, pc); });
    tell_selfmod(ctx, gen, pc);
}

void overlay_step_boundary(CPUState* ctx, uint32_t pc) {
    const uint64_t delivered = g_irq_deliver_count;
    ctx->pc = pc;
    psx_cpu_step_boundary_fn(ctx, pc);
    // A delivery ran guest code the block's own timing did not see: the block starts again
    // from the dispatch at its pc, as after any other redirect.
    if (g_irq_deliver_count != delivered) {
        if (ctx->pc == 0) ctx->pc = pc;
        return;
    }
    if (ctx->pc == pc) ctx->pc = 0;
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
    s_dispatch.bad_addr = address;
    s_dispatch.bad_value = value;
    ++s_dispatch.bad_count;
    s_dispatch.bad_pending = true;
}

void overlay_loader_native_nesting(int* depth, uint32_t* entry) {
    if (depth) *depth = s_dispatch.call_depth;
    if (entry) *entry = s_native_inprogress;
}

void overlay_loader_set_native_nesting(int depth, uint32_t entry) {
    if (depth >= 0 && depth <= 64) s_dispatch.call_depth = depth;
    s_native_inprogress = entry;
}

uint32_t overlay_loader_native_inprogress(void) { return s_native_inprogress; }

void overlay_loader_escape_reset(void) {
    forget_direct_witness();
    s_dispatch.call_depth = 0;
    s_native_inprogress = 0;
    g_overlay_flush_pending_cycles = nullptr;
    psx_store_gate_set(PSX_STORE_GATE_FLUSH_PENDING, g_overlay_flush_pending_cycles != nullptr);
}

void overlay_loader_get_miss_reasons(uint64_t* block0, uint64_t* block1) {
    if (block0) memcpy(block0, s_stats.miss[0], sizeof s_stats.miss[0]);
    if (block1) memcpy(block1, s_stats.miss[1], sizeof s_stats.miss[1]);
}

void overlay_loader_get_counters(uint32_t* libraries, uint64_t* invalidations, uint32_t* zero, uint64_t* native_entries,
                                 uint64_t* misses, uint64_t* failed_validations, uint32_t* last_selfmod_pc,
                                 uint32_t* last_selfmod_addr, uint32_t* last_selfmod_len, uint32_t* libraries_again,
                                 uint64_t* revalidations) {
    uint64_t total = 0;
    for (auto& b : s_stats.miss)
        for (uint64_t v : b) total += v;
    if (libraries) *libraries = (uint32_t)overlay_internal::libraries().count;
    if (invalidations) *invalidations = s_stats.invalidations;
    if (zero) *zero = 0;
    if (native_entries) *native_entries = native().entries;
    if (misses) *misses = total;
    if (failed_validations) *failed_validations = s_stats.mismatches;
    if (last_selfmod_pc) *last_selfmod_pc = s_dispatch.selfmod_pc;
    if (last_selfmod_addr) *last_selfmod_addr = s_dispatch.selfmod_addr;
    if (last_selfmod_len) *last_selfmod_len = s_dispatch.selfmod_len;
    if (libraries_again) *libraries_again = (uint32_t)overlay_internal::libraries().count;
    if (revalidations) *revalidations = s_stats.revalidations;
}

void overlay_loader_get_reload_debug(int32_t* valid, int32_t* selfmod_blacklists, int32_t* candidates,
                                     int32_t* libraries, uint32_t* last_live_crc, uint64_t* crc_checks,
                                     uint64_t* mismatches, uint32_t* last_live_crc_again) {
    if (valid) *valid = overlay_internal::candidates().valid;
    if (selfmod_blacklists) *selfmod_blacklists = s_dispatch.selfmod_blacklists;
    if (candidates) *candidates = overlay_internal::candidates().count;
    if (libraries) *libraries = overlay_internal::libraries().count;
    if (last_live_crc) *last_live_crc = s_stats.last_live_crc;
    if (crc_checks) *crc_checks = s_stats.crc_checks;
    if (mismatches) *mismatches = s_stats.mismatches;
    if (last_live_crc_again) *last_live_crc_again = s_stats.last_live_crc;
}

void overlay_loader_bad_entry_stats(uint32_t* address, uint32_t* value, uint64_t* count) {
    if (address) *address = s_dispatch.bad_addr;
    if (value) *value = s_dispatch.bad_value;
    if (count) *count = s_dispatch.bad_count;
}

void overlay_loader_get_ci_skip_diag(uint64_t* deferrals, uint64_t* suppressions, uint64_t* none_pending,
                                     uint64_t* masked, uint64_t* not_needed, uint64_t* deliveries) {
    if (deferrals) *deferrals = s_stats.ci_defer;
    if (suppressions) *suppressions = s_stats.ci_suppress;
    if (none_pending) *none_pending = s_stats.ci_none;
    if (masked) *masked = s_stats.ci_masked;
    if (not_needed) *not_needed = s_stats.ci_not_needed;
    if (deliveries) *deliveries = s_stats.ci_deliver;
}

// Loader diagnostics read by the debug server.

void overlay_loader_get_kernel_window_dispatch(uint64_t* dispatches, uint64_t* misses) {
    uint64_t sum = 0;
    for (uint64_t v : s_stats.miss[1]) sum += v;
    if (dispatches) *dispatches = s_stats.native_kernel;
    if (misses) *misses = sum;
}

void overlay_loader_get_status(int* initialised, int32_t* valid, uint32_t* recovered_count, char* cache_root,
                               size_t cache_root_size, char* game_id, size_t game_id_size, uint32_t* recovered,
                               uint32_t recovered_capacity, uint32_t* recovered_copied, uint32_t* last_live_crc,
                               int* lazy_attempted) {
    if (initialised) *initialised = setup().initialised ? 1 : 0;
    if (valid) *valid = candidates().valid;
    if (recovered_count) *recovered_count = s_dispatch.recovered_n;
    if (cache_root && cache_root_size) snprintf(cache_root, cache_root_size, "%s", setup().cache_root);
    if (game_id && game_id_size) snprintf(game_id, game_id_size, "%s", setup().game_id);
    uint32_t copied = 0;
    if (recovered)
        for (; copied < s_dispatch.recovered_n && copied < recovered_capacity; ++copied)
            recovered[copied] = s_dispatch.recovered[copied];
    if (recovered_copied) *recovered_copied = copied;
    if (last_live_crc) *last_live_crc = s_stats.last_live_crc;
    if (lazy_attempted) *lazy_attempted = s_stats.lazy_attempted ? 1 : 0;
}

void overlay_loader_get_modified_text(uint64_t* loads, uint64_t* taken_out, uint64_t* saturated, uint32_t* threshold) {
    if (loads) *loads = s_stats.modtext_loads;
    if (taken_out) *taken_out = s_stats.taken_out_events;
    if (saturated) *saturated = s_stats.saturated_pages;
    if (threshold) *threshold = kTakenOutSaturation;
}

void overlay_loader_get_modified_text_loads(uint64_t* zero, uint64_t* pages_at_limit, uint32_t* limit) {
    if (zero) *zero = 0;
    if (pages_at_limit) *pages_at_limit = s_stats.pages_at_limit;
    if (limit) *limit = (uint32_t)kSwitches.modtext_load_limit.get();
}

void overlay_loader_get_rehash_counts(uint64_t* crc_checks, int32_t* mismatches) {
    if (crc_checks) *crc_checks = s_stats.crc_checks;
    if (mismatches) *mismatches = (int32_t)s_stats.mismatches;
}

void overlay_loader_get_load_timing(uint64_t* a, uint64_t* b, uint64_t* c) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}

uint64_t overlay_loader_gen_fastpath(void) { return s_stats.gen_fastpath; }
uint64_t overlay_loader_segment_alias_interp(void) { return s_stats.segment_alias_interp; }
uint64_t overlay_loader_segment_native(void) { return s_stats.segment_native; }
int32_t overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }
uint32_t overlay_loader_get_inprogress(void) { return s_native_inprogress; }
int overlay_unit_defer_enabled(void) { return kSwitches.unit_defer.get() ? 1 : 0; }

uint32_t psx_overlay_resident_crc_at(uint32_t, uint8_t* companion) {
    if (companion) *companion = 0;
    return s_stats.last_live_crc;
}

} // extern "C"
