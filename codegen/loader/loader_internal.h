// State shared by the loader's translation units (cache, loading, switches, dispatch).
// Emulation thread only; nothing here is locked.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "codegen/abi/compiled_code_abi.h"
#include "machine/core/env_switches.h"

namespace overlay_internal {

constexpr int kCacheIdxCap = 4096;
constexpr int kCandCap = 32768;
constexpr int kMaxLoadedDlls = 4096;
constexpr int kLazyCap = 65536;
constexpr int kLazyLinkCap = 524288;
constexpr int kRangeLinkCap = 262144;
constexpr int kMaxRanges = 16;
constexpr int kPages = 2048;
constexpr uint32_t kRamWindow = 0x800000u;
constexpr int kPathCap = 768;
// More F records than the lazy table holds could never be used; refusing them bounds the parse.
constexpr int kManifestRecordCap = kLazyCap;

struct ManifestEntry {
    uint32_t entry;
    uint32_t crc;
    uint32_t present;
    uint32_t range_start[kMaxRanges];
    uint32_t range_len[kMaxRanges];
    int32_t range_count;
};
static_assert(sizeof(ManifestEntry) == 144, "manifest record layout");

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

struct LazyManifest {
    int32_t owner;
    ManifestEntry rec;
    int32_t gen_sum;
    uint8_t state; // 255 untested, 0 matched, 1 did not match
    int32_t next_entry;
    int32_t next_bundle;
};

struct NativeCandidate {
    uint32_t entry;
    uint32_t segment;
    OverlayFunctionFn fn;
    uint32_t range_start[kMaxRanges];
    uint32_t range_len[kMaxRanges];
    int32_t range_count;
    uint32_t crc;
    int32_t gen_sum;
    int32_t state; // 0 valid, 1 stale, 2 blacklisted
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

// --- messages -------------------------------------------------------------
void msg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void stale_msg_from_last();

// --- cache (shard_cache.cpp) ------------------------------------------------
extern ShardCacheEntry s_cache_idx[kCacheIdxCap];
extern int s_cache_n;
extern LazyManifest s_lazy_man[kLazyCap];
extern int s_lazy_n;
extern int32_t s_lazy_entry_head[65536];
extern int32_t s_lazy_bundle_head[kCacheIdxCap];
extern int32_t s_lazy_page_head[kPages];
extern Link s_lazy_range_links[kLazyLinkCap];
extern int s_lazy_link_n;
extern bool s_lazy_overflow;
extern uint32_t s_exact_entry_bitmap[kRamWindow / 4 / 32];
extern char s_cache_root[512];
extern char s_game_id[64];
extern uint32_t s_config_hash;
extern bool s_initialised;
extern uint64_t s_abi_rejected;

const char* arch_abi();
uint32_t segment_of_path(const char* path);
bool cache_name_parse(const char* name, uint32_t* base, uint32_t* tag);
ManifestEntry* parse_manifest(const char* path, int* count, uint64_t* pair_id, int* has_pair_id, int* provenance,
                              uint32_t* segment);
bool man_structurally_valid(const ManifestEntry& m);
int cache_index_find(const char* path);
void scan_cache_dir();
void set_exact_entry_bit(uint32_t phys);
inline uint32_t lazy_bucket(uint32_t entry) { return (entry * 31153u) & 0xFFFFu; }
void cache_reset();
void publication_forget_root();

// --- loading (shard_loading.cpp) -------------------------------------------
extern NativeCandidate s_cand[kCandCap];
extern int s_cand_n;
extern int32_t s_valid_count;
extern OverlayFlushCyclesFn s_dll_flush[kMaxLoadedDlls];
extern int s_dll_n;
extern uint32_t s_reg_gen;
extern bool s_range_overflow;
extern int32_t s_range_page_head[kPages];
extern Link s_range_links[kRangeLinkCap];
extern int s_range_link_n;
extern uint64_t s_dropped_candidates;
extern uint64_t s_pair_aliases;

int load_one_dll(const char* path, void* handle);
void load_bios_resident_shards();
bool path_is_loaded(const char* path);
int loaded_path_count();
void* library_open(const char* path, char* err, size_t err_size);
int idx_head(uint32_t phys);
void loading_reset();

// --- host callback table (host_callbacks.cpp) --------------------------------
void fill_callbacks();
const OverlayHostCallbacks* host_callbacks();

// --- switches (loader_switches.cpp) ----------------------------------------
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
};
extern const LoaderSwitchTable kSwitches;
// The switches read at first use are read again after this (tests and a fresh table set).
void forget_first_use_switches();

extern bool s_native_exec;
bool tier_hold_active();
void witness_dispatch_refused(uint32_t phys);
void witness_admission_refused(uint32_t phys);
bool native_blocked(uint32_t phys);
bool loads_allowed();
void switches_reset();
extern bool s_irq_suppress;
extern uint32_t s_irq_rate;
extern uint64_t s_irq_suppress_counter;
extern uint64_t s_irq_suppressed;
extern uint32_t s_irq_budget;
extern bool s_irq_budget_has_last;
extern uint64_t s_irq_budget_last;
extern bool s_irq_no_cdrom;
extern bool s_irq_defer_cdrom;
extern bool s_post_pump;
extern bool s_perf_diag;
void note_native_entry(); // native-call count shared with the witness
extern uint64_t s_native_entries;

// --- validation and dispatch (overlay_loader.cpp) ---------------------------
bool ranges_delay_slots_hashed(const uint32_t* starts, const uint32_t* lens, int n);
bool ranges_live_crc(const uint32_t* starts, const uint32_t* lens, int n, uint32_t* out);
int32_t ranges_gen_sum(const uint32_t* starts, const uint32_t* lens, int n);
bool ranges_in_ram(const uint32_t* starts, const uint32_t* lens, int n);
void advance_load_generation();
void dispatch_reset();
void tables_first_use();
extern uint32_t s_recovered_n;

} // namespace overlay_internal
