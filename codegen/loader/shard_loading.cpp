// Opening shard libraries and registering their functions as native candidates.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "codegen/loader/loader_internal.h"
#include "codegen/loader/tracked_copies.h"
#include "codegen/loader/overlay_loader.h"
#include "codegen/seams/debug.h"
#include "machine/memory/bus.h"
#include "machine/memory/dirty_pages.h"

namespace overlay_internal {

namespace state {
CandidateTable candidates;
LoadedLibraries libraries;
} // namespace state

// Paths are compared as exact strings, so two spellings of one file count as two paths.
bool path_is_loaded(const char* path) { return libraries().path_set.count(path) != 0; }
int loaded_path_count() { return (int)libraries().paths.size(); }

// Keeps the ordered list and the lookup set in step. A duplicate or a path past the cap is dropped
// without a message. Aliased libraries are added here too, so the list can be longer than the
// count of owner rows.
static void loaded_add(const char* path) {
    LoadedLibraries& libs = libraries();
    if (libs.paths.size() >= (size_t)kMaxLoadedDlls || path_is_loaded(path)) return;
    libs.paths.emplace_back(path);
    libs.path_set.insert(path);
}

namespace {

// The file each loaded path was opened from. dlopen knows a library by its path: a file
// replaced under a loaded name (a rebuild that adds entries to the same bytes) would come back
// as the library loaded before, so it is opened through a link of its own instead.
struct FileId {
    // Device and inode together identify a file whatever its name, so a file renamed over a loaded
    // path shows up as a different FileId.
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};
struct OpenedFrom {
    FileId named;  // the library dlopen keeps under the path
    FileId latest; // the last file opened for it, through a link when it replaced the named one
};
// Keyed by the path as the caller spelled it. An entry is written when a path is opened under its
// own name, and the table is cleared along with the loaded libraries.
std::unordered_map<std::string, OpenedFrom> s_opened_from;

// Leaves *out untouched when stat fails, so callers must test the result before using the id.
bool file_id(const char* path, FileId* out) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    *out = {st.st_dev, st.st_ino};
    return true;
}

void* dlopen_reporting(const char* path, char* err, size_t err_size) {
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at the
    // first call into the shard. RTLD_LOCAL keeps the func_ names of one shard from satisfying
    // lookups made for another.
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        snprintf(err, err_size, "%s", e ? e : "unknown dlopen error");
    }
    return h;
}

// A hidden link beside the file (the cache scan takes no such name), gone once it is open.
void* open_through_link(const char* path, char* err, size_t err_size) {
    // The process id and this counter keep link names apart, both between processes sharing a
    // directory and between opens within one process.
    static std::atomic<unsigned> s_links{0};
    const char* slash = strrchr(path, '/');
    // The directory part keeps its slash, or is empty for a bare file name. With process id 1234
    // and the first link, "cache/a.so" gives "cache/.a.so.1234.0.open".
    const std::string dir = slash ? std::string(path, (size_t)(slash - path) + 1) : std::string();
    char link_path[kPathCap];
    int w = snprintf(link_path, sizeof link_path, "%s.%s.%ld.%u.open", dir.c_str(), slash ? slash + 1 : path,
                     (long)getpid(), s_links++);
    // snprintf returns the length it wanted to write, so a value at or past the buffer size means
    // the name was cut short and must not be linked.
    if (w < 0 || w >= (int)sizeof link_path) {
        snprintf(err, err_size, "path too long to open a rebuilt library through a link");
        return nullptr;
    }
    if (link(path, link_path) != 0) {
        snprintf(err, err_size, "cannot link the rebuilt library to %s: %s", link_path, strerror(errno));
        return nullptr;
    }
    void* h = dlopen_reporting(link_path, err, err_size);
    // The name is removed whether or not the open succeeded. A library that did open stays mapped,
    // since its mapping does not depend on the name.
    unlink(link_path);
    return h;
}

} // namespace

// Returns a handle the caller must dlclose, or null with err filled. The file is identified first,
// then RTLD_NOLOAD asks whether the path is already open. For example, a path opened as inode 10
// and now naming inode 11 has named = 10 and now = 11, so it goes through a link and latest
// becomes 11, while named stays 10 because that is still what dlopen finds under the path.
void* library_open(const char* path, char* err, size_t err_size) {
    FileId now{};
    const bool have = file_id(path, &now);
    // A successful RTLD_NOLOAD open also takes a reference. Either it is handed to the caller as
    // the result or the dlclose below gives it back; skipping that would keep the old library
    // mapped for good.
    if (void* loaded = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        const auto at = s_opened_from.find(path);
        // With no current file to compare, or no record of what was opened, the library already
        // loaded is the answer.
        if (!have || at == s_opened_from.end() || at->second.named == now) return loaded;
        dlclose(loaded);
        // Opened once already through a link, the same file comes back as that library.
        void* h = open_through_link(path, err, err_size);
        if (h) at->second.latest = now;
        return h;
    }
    void* h = dlopen_reporting(path, err, err_size);
    // Recorded only when the path was opened under its own name, so both ids start out equal.
    if (h && have) s_opened_from[path] = {now, now};
    return h;
}

// Compares with the latest file opened, not the named one; otherwise a path already reopened
// through a link would be reported as replaced each time. An unrecorded path or a file that cannot
// be examined gives false.
bool library_replaced(const char* path) {
    const auto at = s_opened_from.find(path);
    FileId now{};
    return at != s_opened_from.end() && file_id(path, &now) && !(at->second.latest == now);
}

// Finds the first candidate for a physical entry address by linear probing, or -1. The mask wraps
// the probe around the table and needs kEntryHashSize to be a power of two.
int idx_head(uint32_t phys) {
    const EntrySlot* index = candidates().by_entry;
    for (uint32_t k = 0; k < kEntryHashSize; ++k) {
        const EntrySlot& s = index[(entry_hash(phys) + k) & (kEntryHashSize - 1)];
        // An empty slot has entry 0 and head -1, and it ends the probe: link_by_entry would have
        // used it before going further. Emptying a single slot in the middle of a probe run would
        // hide the entries behind it.
        if (s.entry == 0 && s.head < 0) return -1;
        if (s.entry == phys) return s.head;
    }
    return -1;
}

// The tier a library belongs to: its cache index entry's, else a "gcc" or "tcc" directory on its path.
static uint8_t rank_from_path(const char* path) {
    // The index wins over the path. The walk below compares whole components without regard to
    // case, so "GCC" counts and "gcc-x" does not.
    int ci = cache_index_find(path);
    if (ci >= 0) return cache().rows[ci].tier_rank;
    uint8_t rank = 0;
    const char* p = path;
    while (*p) {
        const char* q = strchr(p, '/');
        size_t n = q ? (size_t)(q - p) : strlen(p);
        // A gcc component decides at once, while tcc is only remembered, so "tcc/gcc/a.so" ranks
        // as gcc in either order of the two directories. A path with neither gives 0.
        if (n == 3 && strncasecmp(p, "gcc", 3) == 0) return kRankGcc;
        if (n == 3 && strncasecmp(p, "tcc", 3) == 0) rank = kRankTcc;
        if (!q) break;
        p = q + 1;
    }
    return rank;
}

static bool pairs_identical(const LoadedPair& a, uint64_t pid, const std::vector<ManifestEntry>& recs, uint8_t rank,
                            int prov) {
    // An unknown provenance matches nothing, not even another unknown one, so such a library is
    // loaded on its own.
    if (prov == kProvenanceUnknown || a.provenance == kProvenanceUnknown) return false;
    if (a.tier_rank != rank || a.provenance != prov || a.pair_id != pid || a.recs.size() != recs.size()) return false;
    // Records must agree in order as well as content. Entries are compared with their segment
    // bits, but range starts only by physical address, so 0x80010000 and 0xA0010000 are the same
    // start if the mask drops the segment bits.
    for (size_t i = 0; i < recs.size(); ++i) {
        const ManifestEntry &x = a.recs[i], &y = recs[i];
        if (x.entry != y.entry || x.crc != y.crc || x.present != y.present || x.range_count != y.range_count)
            return false;
        for (int r = 0; r < x.range_count && r < kMaxRanges; ++r)
            if ((x.range_start[r] & kPhysMask) != (y.range_start[r] & kPhysMask) || x.range_len[r] != y.range_len[r])
                return false;
    }
    return true;
}

// Whether a library with the same pair, records, tier and provenance is already loaded.
static bool loaded_pair_find(const ParsedManifest& m, uint8_t rank) {
    // A manifest without a pair id has nothing to be recognised by and is never treated as a
    // repeat.
    if (!m.pair_id) return false;
    for (const LoadedPair& p : libraries().pairs)
        if (pairs_identical(p, *m.pair_id, m.records, rank, m.provenance)) return true;
    return false;
}

static int free_slots() { return kCandCap - candidates().count; }

static void shortfall_msg(const ShardCacheEntry& e, int count) {
    msg("*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d slots remain); native "
        "coverage is falling back to the interpreter",
        kCandCap, e.path, count, free_slots());
}

// Suppresses an indexed library while the table still has some room but too little. With 5 slots
// free, a library of 8 records is suppressed and adds 8 to dropped; one of 5 still fits. The early
// return for a suppressed entry keeps it from being counted twice.
static void cache_entry_suppress_for_shortfall(int ci, int count) {
    CandidateTable& ct = candidates();
    if (count <= 0 || ci < 0 || ci >= cache().count) return;
    ShardCacheEntry& e = cache().rows[ci];
    if (e.suppressed || free_slots() >= count) return;
    e.suppressed = 1;
    if (ct.count >= kCandCap) ct.at_capacity = true;
    ct.dropped += (uint64_t)count;
    shortfall_msg(e, count);
}

// The counterpart for a table with no slot left. It takes its count from the index, falling back
// from indexed_count to function_count and then to 1, so each suppression adds at least one to
// dropped.
static void cache_entry_suppress_at_capacity(int ci) {
    CandidateTable& ct = candidates();
    if (ci < 0 || ci >= cache().count) return;
    ShardCacheEntry& e = cache().rows[ci];
    if (e.suppressed || ct.count < kCandCap) return;
    e.suppressed = 1;
    ct.at_capacity = true;
    int n = e.indexed_count > 0 ? e.indexed_count : e.function_count;
    if (n < 1) n = 1;
    ct.dropped += (uint64_t)n;
    shortfall_msg(e, n);
}

// ---------------------------------------------------------------------------
// Candidate registration

static void fill_candidate(NativeCandidate& c, const ManifestEntry& m, OverlayFunctionFn fn, int owner, uint8_t rank) {
    // The row may hold a candidate from before a reset, so it is wiped before the fields are set.
    memset(&c, 0, sizeof c);
    // The manifest address is split into physical address and segment bits. Lookups use the
    // physical part; OR-ing the two gives back the address that exported symbol names are built
    // from.
    c.entry = m.entry & kPhysMask;
    c.segment = m.entry & kSegmentMask;
    c.fn = fn;
    c.owner = owner;
    c.tier_rank = rank;
    c.next = -1;
    c.range_count = m.range_count;
    for (int r = 0; r < m.range_count; ++r) {
        c.range_start[r] = m.range_start[r] & kPhysMask;
        c.range_len[r] = m.range_len[r];
    }
    c.crc = m.crc;
    // The sum is made in 64 bits so that a large length cannot wrap to a small end. With 0x200000
    // bytes of RAM, a range at 0x1FFFF0 of length 0x20 ends at 0x200010 and is not watched.
    for (int r = 0; r < c.range_count; ++r)
        if ((uint64_t)c.range_start[r] + c.range_len[r] <= g_psx_ram_size)
            overlay_watch_set_range(c.range_start[r], c.range_len[r]);
    c.gen_sum = ranges_gen_sum(c.range_start, c.range_len, c.range_count);
    // A stale candidate is still registered and linked; it simply does not match what RAM holds at
    // this moment.
    c.state = ranges_match_ram(c.range_start, c.range_len, c.range_count, c.crc) ? kCandidateValid : kCandidateStale;
}

// Into its entry's chain, after every candidate of a higher tier rank: the head is the one to try first.
static void link_by_entry(int ci) {
    // The row must be filled first, since its entry and tier rank decide its place. One slot
    // serves all candidates of an entry, chained through next.
    CandidateTable& ct = candidates();
    NativeCandidate& c = ct.rows[ci];
    for (uint32_t k = 0; k < kEntryHashSize; ++k) {
        EntrySlot& s = ct.by_entry[(entry_hash(c.entry) + k) & (kEntryHashSize - 1)];
        if (s.entry == c.entry && s.head >= 0) {
            // An equal rank goes in front as well, so among equals the newest is tried first.
            // Adding rank 2 to a chain of ranks 3, 2, 1 gives 3, new 2, old 2, 1: the walk below
            // stops at the first follower whose rank is not higher.
            if (c.tier_rank >= ct.rows[s.head].tier_rank) {
                c.next = s.head;
                s.head = ci;
            } else {
                int prev = s.head;
                while (ct.rows[prev].next >= 0 && ct.rows[ct.rows[prev].next].tier_rank > c.tier_rank)
                    prev = ct.rows[prev].next;
                c.next = ct.rows[prev].next;
                ct.rows[prev].next = ci;
            }
            return;
        }
        // The first unused slot on the probe path is claimed. The test is on head alone because 0
        // is also a possible entry address.
        if (s.head < 0) {
            s.entry = c.entry;
            s.head = ci;
            return;
        }
    }
}

// Limits both ends to the last page, so a range reaching beyond the page table is filed under that
// page and cannot index past it.
static void clamped_pages(const NativeCandidate& c, int r, uint32_t* first, uint32_t* last) {
    *first = std::min<uint32_t>(page_of(c.range_start[r]), kPages - 1);
    *last = std::min<uint32_t>(last_page_of(c.range_start[r], c.range_len[r]), kPages - 1);
}

// One link per page its ranges touch; a full page index turns range lookups into scans.
static void link_by_page(int ci) {
    CandidateTable& ct = candidates();
    const NativeCandidate& c = ct.rows[ci];
    // Once the overflow flag is set no more links are added, and the candidate that hit the cap
    // may be linked for only part of its pages. The flag stays set until loading_reset.
    for (int r = 0; r < c.range_count && !ct.range_overflow; ++r) {
        uint32_t first, last;
        clamped_pages(c, r, &first, &last);
        for (uint32_t pg = first; pg <= last; ++pg) {
            bool seen = false; // a page shared by two ranges links once
            // Ranges covering pages 4 to 6 and 6 to 8 give five links, not six: page 6 is found in
            // the earlier range and skipped. A second link would make a page walk visit the
            // candidate twice.
            for (int q = 0; q < r && !seen; ++q) {
                uint32_t f2, l2;
                clamped_pages(c, q, &f2, &l2);
                seen = pg >= f2 && pg <= l2;
            }
            if (seen) continue;
            if (ct.by_page.count >= kRangeLinkCap) {
                ct.range_overflow = true;
                break;
            }
            ct.by_page.append(pg, ci);
        }
    }
}

// Takes the next row without a bounds check; register_functions has already checked that one is
// free. The row is filled before it is linked, because both indexes read it.
static void register_candidate(const ManifestEntry& m, OverlayFunctionFn fn, int owner, uint8_t rank) {
    CandidateTable& ct = candidates();
    const int ci = ct.count++;
    fill_candidate(ct.rows[ci], m, fn, owner, rank);
    if (ct.rows[ci].state == kCandidateValid) ++ct.valid;
    link_by_entry(ci);
    set_exact_entry_bit(ct.rows[ci].entry);
    link_by_page(ci);
    // The generation runs from 1 to 0xFFFFFFFE and then returns to 1, so neither 0 nor 0xFFFFFFFF
    // is ever left in the field by a registration.
    if (++ct.registration_gen == 0xFFFFFFFFu || ct.registration_gen == 0) ct.registration_gen = 1;
}

// ---------------------------------------------------------------------------
// Loading one library

namespace {

// A shard library on its way in. The handle is owned: closed unless the library stays loaded.
struct ShardLoad {
    const char* path;
    // Null when the library has yet to be opened. A handle given by the caller is taken over from
    // the start, so it is closed on each refusal, including those made before the manifest is
    // read.
    void* handle;
    uint8_t rank = 0;
    std::string manifest_path;
    ParsedManifest manifest;
    bool identical = false; // an identical pair is already loaded
    OverlayInitFn init = nullptr;
    OverlayFlushCyclesFn flush = nullptr;
    // Parallel to manifest.records: fns[i] is the code for record i.
    std::vector<OverlayFunctionFn> fns;

    ShardLoad(const char* p, void* h) : path(p), handle(h) {}
    ~ShardLoad() { close(); }
    ShardLoad(const ShardLoad&) = delete;
    ShardLoad& operator=(const ShardLoad&) = delete;

    // Clears the handle after closing, so the destructor does not close it a second time.
    void close() {
        if (handle) dlclose(handle);
        handle = nullptr;
    }
    int count() const { return (int)manifest.records.size(); }
};

// Nothing loads during a tier hold, past the loaded-path table, or from a name that is not a library's.
bool admitted(const ShardLoad& load) {
    if (tier_hold_active()) {
        // No entry address is known yet at this point, so 0 is reported; a hold noticed during
        // registration reports the entry concerned.
        witness_admission_refused(0);
        return false;
    }
    if (loaded_path_count() >= kMaxLoadedDlls) {
        msg("*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise MAX_LOADED_DLLS.",
            kMaxLoadedDlls, load.path);
        return false;
    }
    // The length bound lets the path fit the fixed kPathCap buffers. The suffix matters later too:
    // tracked copies derive their companion's name by cutting three characters off.
    size_t plen = strlen(load.path);
    if (plen < 3 || plen >= kPathCap || strcmp(load.path + plen - 3, ".so") != 0) {
        msg("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", load.path);
        return false;
    }
    return true;
}

// The manifest beside the library, naming the segment of the library's own directory.
bool read_manifest(ShardLoad& load) {
    // All manifest checks come before the library is opened, so a shard refused here has had none
    // of its code run unless the caller had already opened it.
    load.manifest_path = manifest_path_of(load.path);
    std::optional<ParsedManifest> parsed = parse_manifest(load.manifest_path.c_str());
    // An empty record list is refused here, so the later steps can count on at least one function.
    if (!parsed || parsed->records.empty()) {
        msg("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", load.manifest_path.c_str());
        return false;
    }
    load.manifest = std::move(*parsed);
    const uint32_t dir_seg = segment_of_path(load.path);
    if (load.manifest.segment != dir_seg) {
        msg("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to interpreter",
            load.manifest_path.c_str(), load.manifest.segment, dir_seg);
        return false;
    }
    return !kernel_code_refused(load.path, load.manifest);
}

// An indexed library that the candidate table cannot hold whole is suppressed, unless it repeats a loaded pair.
bool survives_shortfall(const ShardLoad& load) {
    // A library outside the cache index has no row to mark as suppressed, so it passes here and
    // room_for decides. A repeated pair passes because it takes no candidate slots.
    const int ci = cache_index_find(load.path);
    if (ci < 0 || load.identical) return true;
    if (candidates().count < kCandCap)
        cache_entry_suppress_for_shortfall(ci, load.count());
    else
        cache_entry_suppress_at_capacity(ci);
    return !cache().rows[ci].suppressed;
}

bool open_library(ShardLoad& load) {
    if (load.handle) return true;
    char err[256];
    load.handle = library_open(load.path, err, sizeof err);
    if (!load.handle) {
        msg("dlopen(%s) failed: %s", load.path, err);
        return false;
    }
    return true;
}

// The ABI tag, the pair id, overlay_init, one function per record and the cycle flush.
bool resolve_exports(ShardLoad& load) {
    // The tag is checked before any other export is called, since a library built for another ABI
    // may have different signatures. A missing export is reported as 0.
    auto abi = (OverlayAbiFn)dlsym(load.handle, "overlay_abi");
    int32_t abi_v = abi ? abi() : 0;
    if (!abi || abi_v != OVERLAY_ABI_TAG) {
        msg("ABI/flavor mismatch: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without pathname deletion: %s",
            (unsigned)abi_v, OVERLAY_ABI_TAG, load.path);
        ++cache().abi_rejected;
        stale_msg_from_last();
        return false;
    }
    auto pair_fn = (OverlayPairIdFn)dlsym(load.handle, "overlay_pair_id");
    // Library and manifest must both carry an id or both lack one. The first test guarantees that
    // the optional has a value when the second one reads it.
    if ((pair_fn != nullptr) != load.manifest.pair_id.has_value() || (pair_fn && pair_fn() != *load.manifest.pair_id)) {
        msg("DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)",
            load.path);
        return false;
    }
    load.init = (OverlayInitFn)dlsym(load.handle, "overlay_init");
    if (!load.init) {
        msg("no overlay_init in %s", load.path);
        return false;
    }
    load.fns.resize(load.manifest.records.size());
    for (size_t i = 0; i < load.fns.size(); ++i) {
        char name[32];
        const uint32_t entry = load.manifest.records[i].entry;
        // The name uses the full address with its segment bits: a record at 0x80012340 needs the
        // export func_80012340. One missing function rejects the library before anything is
        // registered.
        snprintf(name, sizeof name, "func_%08X", entry);
        load.fns[i] = (OverlayFunctionFn)dlsym(load.handle, name);
        if (!load.fns[i]) {
            msg("manifest/export mismatch in %s: missing func_%08X -- rejecting whole DLL", load.path, entry);
            return false;
        }
    }
    load.flush = (OverlayFlushCyclesFn)dlsym(load.handle, "overlay_flush_cycles");
    if (!load.flush) {
        msg("no ABI-v11 cycle flush export in %s", load.path);
        return false;
    }
    return true;
}

// A library repeating a loaded pair is not loaded again: its path counts as loaded.
int alias_loaded_pair(ShardLoad& load) {
    // Gets here only after the exports passed, so the repeat has proved to match its own manifest.
    // The result -1 tells callers that nothing was registered, yet it was no refusal, which is 0.
    ++libraries().pair_aliases;
    msg("validated duplicate overlay pair in %s -- reusing canonical candidate bundle", load.path);
    load.close();
    loaded_add(load.path);
    advance_load_generation();
    return -1;
}

// Owner row and candidate rows for every record, or the library is refused whole.
bool room_for(const ShardLoad& load) {
    // Checked apart from the path table, because aliases use up paths but no owner rows.
    if (libraries().count >= kMaxLoadedDlls) {
        msg("overlay DLL owner table full for %s", load.path);
        return false;
    }
    if (free_slots() < load.count()) {
        candidates().dropped += (uint64_t)load.count();
        msg("*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest candidates); native coverage "
            "is falling back to the interpreter",
            kCandCap, load.path, load.count());
        return false;
    }
    return true;
}

// What register_functions achieved. Only a result with all still true lets the pair be reused for
// later duplicates.
struct Registration {
    int registered = 0;
    uint64_t dropped = 0;
    bool all = true;
};

// Registers every usable record; a tier hold that begins meanwhile stops the rest.
Registration register_functions(const ShardLoad& load, int owner) {
    CandidateTable& ct = candidates();
    Registration out;
    for (int i = 0; i < load.count(); ++i) {
        const ManifestEntry& m = load.manifest.records[i];
        // A record with no address or no range cannot be looked up or verified, so it is skipped
        // while the rest go on.
        if (m.entry == 0 || m.range_count < 1) {
            out.all = false;
            continue;
        }
        // Tested for each record because a hold may begin during the loop. Candidates registered
        // before it stay, and the library is kept if there is at least one.
        if (tier_hold_active()) {
            witness_admission_refused(m.entry & kPhysMask);
            out.all = false;
            break;
        }
        if (ct.count < kCandCap && man_structurally_valid(m)) {
            register_candidate(m, load.fns[i], owner, load.rank);
            ++out.registered;
        } else {
            if (ct.count >= kCandCap) {
                ++out.dropped;
                ++ct.dropped;
            }
            out.all = false;
        }
    }
    return out;
}

void report_registration(const ShardLoad& load, const Registration& reg) {
    if (reg.dropped)
        msg("*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native coverage is falling back "
            "to the interpreter. Raise CAND_CAP.",
            kCandCap, load.path, reg.registered, (unsigned long long)reg.dropped);
    else
        msg("loaded %s -> %d manifest candidates", load.path, reg.registered);
}

int load_one_dll_inner(const char* path, void* handle) {
    // Takes ownership of the handle for this call. Each early return below closes it through the
    // destructor; only the success path lets go of it.
    ShardLoad load(path, handle);
    if (!admitted(load)) return 0;
    load.rank = rank_from_path(path);
    if (!read_manifest(load)) return 0;
    load.identical = loaded_pair_find(load.manifest, load.rank);
    if (!survives_shortfall(load) || !open_library(load) || !resolve_exports(load)) return 0;
    if (load.identical) return alias_loaded_pair(load);
    if (!room_for(load)) return 0;

    LoadedLibraries& libs = libraries();
    // The owner number is the next free row, but the count is raised only on success, so a library
    // that registers nothing leaves the row for the next one.
    const int owner = libs.count;
    // The shard gets its host callbacks before any of its functions can be found through the
    // candidate table.
    load.init(host_callbacks());
    libs.flush[owner] = load.flush;
    const Registration reg = register_functions(load, owner);
    const ParsedManifest& man = load.manifest;
    // Only a fully registered library is remembered as a pair. Otherwise a later complete copy
    // would be aliased to a bundle that lacks some of its functions.
    if (man.pair_id && reg.all && man.provenance != kProvenanceUnknown && libs.pairs.size() < (size_t)kMaxLoadedDlls)
        libs.pairs.push_back({*man.pair_id, man.records, load.rank, man.provenance});
    report_registration(load, reg);
    if (reg.registered == 0) {
        // The destructor is about to close the library, so the flush pointer into it must not stay
        // in the table.
        libs.flush[owner] = nullptr;
        return 0;
    }
    // The handle has to be stored before tracked_note_library runs, because that function looks up
    // symbols through this row.
    libs.handle[owner] = load.handle;
    tracked_note_library(owner, path);
    load.handle = nullptr; // stays loaded
    ++libs.count;
    loaded_add(path);
    advance_load_generation();
    return reg.registered;
}

} // namespace

// Returns the number of candidates registered, 0 for a refusal and -1 for an alias; the span
// receives the alias as 0xFFFFFFFF because of the unsigned cast.
int load_one_dll(const char* path, void* handle) {
    uint64_t t0 = psx::codegen_debug_seams.host_span_begin();
    int r = load_one_dll_inner(path, handle);
    psx::host_span_end(psx::LoaderSpan::LibraryLoad, t0, (uint32_t)r);
    return r;
}

void load_bios_resident_shards() {
    int libs = 0, cands = 0;
    const CacheIndex& ix = cache();
    for (int i = 0; i < ix.count; ++i) {
        const ShardCacheEntry& e = ix.rows[i];
        // Only entries whose functions are all indexed qualify. With 12 functions and 11 indexed,
        // the shard is passed over.
        if (!e.bios_resident || e.function_count <= 0 || e.function_count != e.indexed_count || e.suppressed ||
            path_is_loaded(e.path))
            continue;
        char path[kPathCap];
        snprintf(path, sizeof path, "%s", e.path); // the index may be reordered by nothing here, but stay safe
        int r = load_one_dll(path, nullptr);
        // An alias returns -1 and adds to neither total.
        if (r > 0) ++libs;
        if (r >= 0) cands += r;
    }
    if (libs > 0) msg("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", libs, cands);
}

// Returns libraries and candidates to their starting state. Function pointers taken from a shard
// must not be used afterwards, since its code may be unmapped.
void loading_reset() {
    // Companions go first: they were initialised with a cycle batch pointer obtained from their
    // shard, so the shard should outlive them.
    tracked_reset();
    forget_matched_bytes();
    LoadedLibraries& libs = libraries();
    for (int i = 0; i < libs.count; ++i)
        if (libs.handle[i]) dlclose(libs.handle[i]);
    memset(libs.handle, 0, sizeof libs.handle);
    memset(libs.flush, 0, sizeof libs.flush);
    libs.count = 0;
    libs.pairs.clear();
    libs.paths.clear();
    libs.path_set.clear();
    libs.pair_aliases = 0;
    s_opened_from.clear();

    CandidateTable& ct = candidates();
    // The rows themselves are not wiped. With the count at 0 and both indexes emptied nothing
    // leads to them, and fill_candidate clears each row on reuse.
    ct.count = 0;
    ct.valid = 0;
    ct.registration_gen = 1;
    ct.range_overflow = false;
    ct.by_page.clear();
    // Empty means head -1. Plain zeroing would make each slot point at candidate row 0.
    for (EntrySlot& s : ct.by_entry) s = {0, -1};
    ct.dropped = 0;
    ct.at_capacity = false;
}

} // namespace overlay_internal

using namespace overlay_internal;

extern "C" {

// A null path, or a call before setup is initialised, gives 0 just like a refused library.
int overlay_loader_load_library(const char* path) {
    return (path && setup().initialised) ? load_one_dll(path, nullptr) : 0;
}
int overlay_loader_candidate_total(void) { return candidates().count; }
int overlay_loader_loaded_libraries(void) { return libraries().count; }
// Counts candidates, not libraries: one suppressed shard adds as many as it would have registered.
uint64_t overlay_loader_candidate_overflow(void) { return candidates().dropped; }
uint64_t overlay_loader_pair_aliases(void) { return libraries().pair_aliases; }
int overlay_loader_range_link_count(void) { return candidates().by_page.count; }
int overlay_loader_range_index_overflow(void) { return candidates().range_overflow ? 1 : 0; }
// Reports the valid count, not the rows in the table, which overlay_loader_candidate_total gives.
int32_t overlay_loader_registered_count(void) { return candidates().valid; }

} // extern "C"
