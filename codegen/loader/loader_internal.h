// What the loader's translation units share: its limits, its record types, one state record
// per concern (each defined by the module that owns it and reached through its accessor) and
// the functions they call in each other. Emulation thread only; nothing here is locked.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "codegen/abi/compiled_code_abi.h"
#include "machine/core/env_switches.h"

namespace overlay_internal {

// ---- Limits ---------------------------------------------------------------------------------

constexpr int kCacheIdxCap = 4096;
constexpr int kCandCap = 32768;
constexpr int kMaxLoadedDlls = 4096;
constexpr int kLazyCap = 65536;
constexpr int kLazyLinkCap = 524288;
constexpr int kRangeLinkCap = 262144;
constexpr int kMaxRanges = 16;
constexpr int kPages = 2048;
constexpr int kPageShift = 12;
constexpr uint32_t kRamWindow = 0x800000u;
constexpr int kPathCap = 768;
// More F records than the lazy table holds could never be used; refusing them bounds the parse.
constexpr int kManifestRecordCap = kLazyCap;
// Open-addressed hash tables keyed by a guest address: 65,536 buckets.
constexpr uint32_t kEntryHashSize = 65536;
constexpr int kNativeBlockCap = 64;
constexpr int kNativeCallStackCap = 64;

// ---- Guest addresses ------------------------------------------------------------------------

constexpr uint32_t kSegmentMask = 0xE0000000u;
constexpr uint32_t kPhysMask = 0x1FFFFFFFu;
constexpr uint32_t kKuseg = 0x00000000u;
constexpr uint32_t kKseg0 = 0x80000000u;
constexpr uint32_t kKseg1 = 0xA0000000u;
// Physical addresses below this are the kernel's.
constexpr uint32_t kKernelWindowEnd = 0x10000u;

inline bool served_segment(uint32_t seg) { return seg == kKuseg || seg == kKseg0 || seg == kKseg1; }
inline uint32_t page_of(uint32_t phys) { return phys >> kPageShift; }
// Last page a range touches, for a range of at least one byte.
inline uint32_t last_page_of(uint32_t start, uint32_t len) {
    return (uint32_t)(((uint64_t)start + len - 1) >> kPageShift);
}
inline uint32_t entry_hash(uint32_t entry) { return (entry * 31153u) & (kEntryHashSize - 1); }

// ---- Records --------------------------------------------------------------------------------

// Tier ranks of the cache tree: a gcc build beats a tcc build beats anything else.
constexpr uint8_t kRankGcc = 2;
constexpr uint8_t kRankTcc = 1;

struct ManifestEntry {
    uint32_t entry;
    uint32_t crc;
    uint32_t present;
    uint32_t range_start[kMaxRanges];
    uint32_t range_len[kMaxRanges];
    int32_t range_count;
};
static_assert(sizeof(ManifestEntry) == 144, "manifest record layout");

// Provenance header of a manifest.
constexpr int kProvenanceNone = 0;
constexpr int kProvenanceHosted = 1;
constexpr int kProvenanceOrphan = 2;
constexpr int kProvenanceUnknown = -1; // unknown or repeated header: never an identical pair

struct ParsedManifest {
    std::vector<ManifestEntry> records;
    std::optional<uint64_t> pair_id; // the P record
    int provenance = kProvenanceNone;
    uint32_t segment = kKseg0; // the S record
};

struct ShardCacheEntry {
    uint32_t region_base;
    uint32_t content_tag;
    uint32_t segment;
    int64_t mtime;
    int32_t function_count;
    int32_t indexed_count;
    uint8_t tier_rank;
    uint8_t indexed;
    uint8_t tried;
    int32_t bios_resident;
    int32_t suppressed;
    int32_t loaded_stamp;
    int32_t in_loaded;
    char path[kPathCap];
};

enum class LazyMatch : uint8_t { Matched = 0, Mismatched = 1, Untested = 255 };

struct LazyManifest {
    int32_t owner;
    ManifestEntry rec;
    int32_t gen_sum;
    LazyMatch state;
    int32_t next_entry;
    int32_t next_bundle;
};

enum CandidateState : int32_t { kCandidateValid = 0, kCandidateStale = 1, kCandidateBlacklisted = 2 };

struct NativeCandidate {
    uint32_t entry;
    uint32_t segment;
    OverlayFunctionFn fn;
    OverlayFunctionFn tracked; // its PGXP-tracked copy, once the shard's companion is bound
    uint32_t range_start[kMaxRanges];
    uint32_t range_len[kMaxRanges];
    int32_t range_count;
    uint32_t crc;
    int32_t gen_sum;
    int32_t state; // CandidateState
    int32_t owner;
    uint8_t tier_rank;
    int32_t next;
    int32_t diff_passes;
    int32_t device_touch;
};

struct Link {
    int32_t row;
    int32_t next;
};

// A list per 4 KB page of the RAM window, of links to table rows.
template <int kLinkCap>
struct PageLinks {
    int32_t head[kPages];
    int32_t tail[kPages];
    Link links[kLinkCap];
    int count;

    void clear() {
        for (int i = 0; i < kPages; ++i) head[i] = tail[i] = -1;
        count = 0;
    }
    // Caller checks that a link is free.
    void append(uint32_t page, int32_t row) {
        int li = count++;
        links[li] = {row, -1};
        if (tail[page] >= 0)
            links[tail[page]].next = li;
        else
            head[page] = li;
        tail[page] = li;
    }
};

// ---- State, one record per concern -----------------------------------------------------------

// Where the loader reads from, fixed at start-up (shard_cache.cpp).
struct LoaderSetup {
    char cache_root[512];
    char game_id[64];
    uint32_t config_hash;
    bool initialised;
};

// The shard libraries found in the cache tree (shard_cache.cpp).
struct CacheIndex {
    ShardCacheEntry rows[kCacheIdxCap];
    int count;
    std::unordered_set<std::string> paths;
    uint64_t abi_rejected; // libraries refused for their ABI tag, at the preflight or at load
};

// Every manifest record of the indexed shards, not yet loaded, by entry, by shard and by page
// (shard_cache.cpp); and the entry bitmap that also marks registered candidates.
struct LazyIndex {
    LazyManifest rows[kLazyCap];
    int count;
    int32_t entry_head[kEntryHashSize];
    int32_t entry_tail[kEntryHashSize];
    int32_t bundle_head[kCacheIdxCap];
    PageLinks<kLazyLinkCap> pages;
    bool overflow;
    uint32_t exact_entries[kRamWindow / 4 / 32];
};

struct EntrySlot {
    uint32_t entry;
    int32_t head;
};

// Registered native candidates and their indexes (shard_loading.cpp).
struct CandidateTable {
    NativeCandidate rows[kCandCap];
    int count;
    int32_t valid;             // rows in the valid state
    uint32_t registration_gen; // advanced by every registration, never 0
    EntrySlot by_entry[kEntryHashSize];
    PageLinks<kRangeLinkCap> by_page;
    bool range_overflow; // page index full: range lookups scan every row
    bool at_capacity;
    uint64_t dropped; // manifest records that found no free row
};

struct LoadedPair {
    uint64_t pair_id;
    std::vector<ManifestEntry> recs;
    uint8_t tier_rank;
    int provenance;
};

// Shard libraries loaded so far (shard_loading.cpp).
struct LoadedLibraries {
    void* handle[kMaxLoadedDlls];
    OverlayFlushCyclesFn flush[kMaxLoadedDlls];
    int count;
    std::vector<LoadedPair> pairs;
    std::vector<std::string> paths; // also duplicates that were aliased
    std::unordered_set<std::string> path_set;
    uint64_t pair_aliases;
};

// Whether native code may run, and how much did (loader_switches.cpp).
struct NativeExec {
    bool enabled;
    bool perf_diag;
    uint64_t entries; // shared with the tier witness
};

// How interrupt checks from native code are thinned out (loader_switches.cpp).
struct IrqPolicy {
    bool suppress;
    uint32_t rate; // with suppress: one check in rate runs; 0 suppresses every check
    uint64_t suppress_counter;
    uint64_t suppressed;
    uint32_t budget;                      // minimum guest cycles between checks; 0 for none
    std::optional<uint64_t> last_checked; // guest cycle of the last check the budget allowed
    bool no_cdrom;
    bool defer_cdrom;
    bool post_pump;
};

namespace state {
extern LoaderSetup setup;
extern CacheIndex cache;
extern LazyIndex lazy;
extern CandidateTable candidates;
extern LoadedLibraries libraries;
extern NativeExec native;
extern IrqPolicy irq;
} // namespace state

inline LoaderSetup& setup() { return state::setup; }
inline CacheIndex& cache() { return state::cache; }
inline LazyIndex& lazy() { return state::lazy; }
inline CandidateTable& candidates() { return state::candidates; }
inline LoadedLibraries& libraries() { return state::libraries; }
inline NativeExec& native() { return state::native; }
inline IrqPolicy& irq() { return state::irq; }
// Non-zero while a poll that finds nothing pending has no effect of its own (no suppression
// counter, no budget): compiled code reads it through its callback table to skip such polls.
extern uint32_t g_poll_skip_ok;
void refresh_poll_skip();

// ---- Messages (shard_cache.cpp) ---------------------------------------------------------------

void msg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void stale_msg_from_last();

// ---- Cache tree and manifests (shard_cache.cpp) --------------------------------------------------

const char* arch_abi();
uint32_t segment_of_path(const char* path);
bool cache_name_parse(const char* name, uint32_t* base, uint32_t* tag);
// The manifest beside a library: path with ".so" replaced by ".ranges".
std::string manifest_path_of(const char* so_path);
std::optional<ParsedManifest> parse_manifest(const char* path);
bool man_structurally_valid(const ManifestEntry& m);
// Whether a library is marked as the BIOS's own (its ".resident" marker).
bool bios_resident_marker(const char* so_path);
// A manifest with any function or range in the kernel window. The BIOS writes the same
// kernel there at every boot, so such code passes every CRC check, yet the BIOS backend
// must see the kernel's own entries (its TTY, halt, HLE tables, shell, exception return):
// only a library marked BIOS-resident may run there.
bool manifest_reaches_kernel(const ParsedManifest& m);
bool kernel_code_refused(const char* so_path, const ParsedManifest& m);
int cache_index_find(const char* path);
void scan_cache_dir();
void set_exact_entry_bit(uint32_t phys);
void cache_reset();
void publication_forget_root();

// ---- Loading (shard_loading.cpp) ---------------------------------------------------------------

int load_one_dll(const char* path, void* handle);
void load_bios_resident_shards();
bool path_is_loaded(const char* path);
int loaded_path_count();
void* library_open(const char* path, char* err, size_t err_size);
// Whether the file at a path the loader opened was replaced since (a rebuild under its name).
bool library_replaced(const char* path);
int idx_head(uint32_t phys);
void loading_reset();

// ---- Host callback table (host_callbacks.cpp) ---------------------------------------------------

void fill_callbacks();
const OverlayHostCallbacks* host_callbacks();

// ---- Switches (loader_switches.cpp) -------------------------------------------------------------

constexpr size_t kWitnessIdMax = 96;
constexpr int kModtextLoadLimitDefault = 8;

// The loader's environment variables, one table.
struct LoaderSwitchTable {
    LoaderSwitchTable();
    psx::env::Switch<bool> perf_diag;
    psx::env::Switch<const char*> native_block;
    psx::env::Switch<bool> native_off;
    psx::env::Switch<bool> irq_suppress;
    psx::env::Switch<std::optional<uint32_t>> irq_rate_limit;
    psx::env::Switch<std::optional<uint32_t>> irq_budget;
    psx::env::Switch<bool> irq_no_cdrom;
    psx::env::Switch<bool> irq_defer_cdrom;
    psx::env::Switch<bool> irq_post_pump;
    psx::env::Switch<bool> diff;
    psx::env::Switch<std::optional<uint32_t>> diff_addr;
    psx::env::Switch<std::string> witness_id;
    psx::env::Switch<std::optional<int>> backend;
    psx::env::Switch<bool> cache_inventory;
    psx::env::Switch<int> modtext_load_limit;
    psx::env::Switch<bool> unit_defer;
    psx::env::Switch<bool> unit_irq_defer;
    psx::env::Switch<bool> fp_log;
};
extern const LoaderSwitchTable kSwitches;
// The switches read at first use are read again after this (tests and a fresh table set).
void forget_first_use_switches();
// Applies the switches each start-up reads (native block list, native off, IRQ policy, the
// shadow diff, the witness's name).
void read_start_env();

bool tier_hold_active();
void witness_dispatch_refused(uint32_t phys);
void witness_admission_refused(uint32_t phys);
bool native_blocked(uint32_t phys);
int native_block_count(); // entries on the native block list, counting nothing
bool loads_allowed();
void switches_reset();
void note_native_entry(); // native-call count shared with the witness
bool diff_mode();
void set_diff_mode(bool on);
std::optional<uint32_t> diff_addr();

// ---- Validation and dispatch (overlay_loader.cpp) -------------------------------------------------

bool ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lens, int n);
bool ranges_live_crc(const uint32_t* starts, const uint32_t* lens, int n, uint32_t* out);
// Whether ranges read now from RAM give crc and pass the delay-slot check.
bool ranges_match_ram(const uint32_t* starts, const uint32_t* lens, int n, uint32_t crc, uint32_t* live_out = nullptr);
// The candidates' rows are forgotten: so are the bytes they last matched.
void forget_matched_bytes();
int32_t ranges_gen_sum(const uint32_t* starts, const uint32_t* lens, int n);
bool ranges_in_ram(const uint32_t* starts, const uint32_t* lens, int n);
void advance_load_generation();
void forget_recovered_regions();
// Direct calls cache the loader's own verdict per call site: whatever could turn it to a
// refusal (a switch, a hold, a block, a candidate marked or taken out) calls this.
void forget_direct_verdicts();
void dispatch_reset();
void tables_first_use();
// The native call protocol: the calling library's cycles flushed, the callee's flush
// installed, phase 2 for the call.
void native_call(const NativeCandidate& c, CPUState* ctx);
uint64_t would_run_count();
uint32_t recovered_region_of(uint32_t phys);

// ---- Diagnostics (loader_diagnostics.cpp) -------------------------------------------------------

// The recent-calls ring: a record per native run, marked when the run returns.
uint32_t diag_native_begin(uint32_t entry, uint32_t crc);
void diag_native_end(uint32_t slot);
void zad_probe_observe(uint32_t seg, uint32_t phys, int chosen);
void zad_probe_outcome(uint32_t phys, int outcome);
void diagnostics_reset();

// ---- Shadow diff (shadow_diff.cpp) --------------------------------------------------------------

bool shadow_active();
// Diff mode on, the candidate selected, outside the kernel window, no shadow run in progress,
// and the candidate not yet trusted (or a diff address set).
bool shadow_diff_applies(int ci, uint32_t phys);
void shadow_note_interior_gated();
// Runs the candidate's code interpreted (its result stands) and natively on a copy, and compares.
void shadow_diff_run(CPUState* ctx, uint32_t pc, int ci);
void shadow_reset();

} // namespace overlay_internal
