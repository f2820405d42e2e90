// The DuckStation-layout pack's own types, shared by its opening, config.yaml, tracking and
// dump modules. Nothing outside hdassets/ (and its tests) includes this.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hdassets/duck_texture_pack.h"

namespace psx::duckpack {

constexpr uint32_t kVramWidth = 1024;
constexpr uint32_t kVramHeight = 512;
constexpr uint64_t kVramWords = uint64_t{kVramWidth} * kVramHeight;
constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kBudgetBytes = 64 * kMiB;
constexpr size_t kTrackLimit = 8192;       // uploads and sources each
constexpr size_t kCutRoom = kTrackLimit - 4; // a cut adds at most four pieces
constexpr size_t kEntryLimit = 262144;
constexpr size_t kNotesCap = 2047;
constexpr size_t kNameBuffer = 192;

struct Rect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
    uint64_t right() const { return uint64_t{x} + width; }
    uint64_t bottom() const { return uint64_t{y} + height; }
    bool operator==(const Rect&) const = default;
};

inline bool intersects(const Rect& a, const Rect& b) {
    return !a.empty() && !b.empty() && a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}
inline bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}
// The bounding rectangle of both, or b when a is empty.
Rect united(const Rect& a, const Rect& b);

// One usage record of a source: what the dumps are written from.
struct PaletteRecord {
    Rect rect; // relative to the source's area
    uint16_t palette[256] = {};
    uint64_t palette_hash = 0;
    uint16_t palette_count = 0;
    uint16_t palette_x = 0, palette_y = 0;
    uint16_t page_x = 0, page_y = 0;
    uint8_t format = 0;
    uint8_t semi_transparent = 0;
    // The VRAM palette row the record read; empty for C16.
    Rect palette_row() const {
        if (format > DUCK_TEXTURE_P8) return {};
        return {palette_x, palette_y, palette_count, 1};
    }
};

enum SourceKind : uint8_t { kUploadSnapshot = 0, kPageSnapshot = 1 };

struct Source {
    Rect area;
    uint64_t hash = 0;
    std::vector<uint16_t> snapshot; // area.width x area.height, top row first
    std::vector<PaletteRecord> usage;
    const DuckTexturePack* owner = nullptr;
    uint8_t kind = kUploadSnapshot;
    uint8_t drawn = 0; // a drawn source never merges with a later write
    uint8_t dirty = 0; // holds usage not yet dumped
    uint64_t bytes() const { return uint64_t{snapshot.size()} * 2; }
};
using SourcePtr = std::shared_ptr<Source>;

struct Upload {
    SourcePtr source;
    Rect rect; // where the snapshot still stands
    uint32_t splits = 0;
    uint64_t visit = 0; // the cell lookup that last met it, so a lookup meets it once
};
// A list, so cut pieces go in at the upload's place and the cells keep stable handles.
using UploadList = std::list<Upload>;

struct PageSource {
    SourcePtr source;
    uint8_t format = 0;
    uint16_t palette_x = 0, palette_y = 0;
};

struct PendingCopy {
    Rect source_area;
    Rect upload_rect;
    uint32_t splits = 0;
};

struct HashCacheEntry {
    Rect rect;
    uint64_t hash = 0;
    const uint16_t* vram = nullptr;
};

// One cached draw answer.
struct MatchCacheEntry {
    Rect page_rect;   // the draw's VRAM rectangle
    Rect palette_row; // empty for C16
    // The query's page, palette, format, bounds and mode (1 for the semi-transparent
    // variant) packed, so a probe is two compares and a pointer.
    uint64_t query_key[2] = {};
    const uint16_t* vram = nullptr;
    int32_t result = 0;
    std::vector<DuckTextureMatch> matches;
};

struct Entry {
    DuckTextureKey key{};
    std::string path;
    bool duplicate = false;
};

struct PageGroup {
    uint32_t x = 0, y = 0, width = 0, height = 0; // texels inside the page
    std::unordered_map<uint64_t, std::vector<uint32_t>> hashes;
};

// Names a root has dumped already, shared by the packs that write into it.
struct DumpHistory {
    std::unordered_set<std::string> names;
    std::deque<std::string> order;
};

struct Image {
    std::vector<uint8_t> pixels; // RGBA8, rows top first, packed
    uint32_t width = 0, height = 0;
    uint64_t bytes() const { return pixels.size(); }
};
using ImagePtr = std::shared_ptr<const Image>;

enum DecodeState : uint32_t { kQueued = 0, kDecoding = 1, kReady = 2, kFailed = 3 };

struct Decode {
    uint32_t state = kQueued;
    std::string path;
    ImagePtr image;
    uint64_t last_use = 0;
    bool pinned = false;
};

struct DumpJob {
    std::string path;
    ImagePtr image;
};

// The pack worker: decodes and writes dumps off the caller's thread. Everything in it is
// guarded by mutex.
struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    bool stopping = false;
    bool busy = false; // a dump job is being written
    std::string error;
    std::unordered_map<uint64_t, Decode> cache;
    std::deque<uint64_t> decode_queue;
    std::deque<DumpJob> dump_queue;
    uint64_t queued_dump_bytes = 0;
    uint64_t use_clock = 0;
    uint64_t decoded_images = 0;
    uint64_t decode_evictions = 0;
    uint64_t decoded_bytes = 0;
    uint64_t pinned_entries = 0;
};

// Which uploads reach into each 32 x 32-word cell of VRAM, so a write meets only the
// uploads near it instead of every one.
struct UploadCells {
    static constexpr uint32_t kCell = 32;
    static constexpr uint32_t kColumns = kVramWidth / kCell;
    static constexpr uint32_t kRows = kVramHeight / kCell;
    std::vector<UploadList::iterator> cells[kColumns * kRows];
    uint64_t visit = 0;

    // Strong: on a failed allocation the upload is in no cell.
    void add(UploadList::iterator u);
    void remove(UploadList::iterator u);
    void clear();
    // The uploads meeting r (inside VRAM), each once, in no particular order.
    void find(const Rect& r, std::vector<UploadList::iterator>& out);
    bool any(const Rect& r) const;
};

// How many tracked rectangles (page sources with their palette rows, cache entries)
// reach into each 32 x 32-word cell of VRAM, so a write beside all of them is turned away
// after a few cells instead of a walk over every list. Counts may run high (removals leave
// them until the next rebuild), never low: a stale census is rebuilt before it is read.
struct Census {
    static constexpr uint32_t kCell = 32;
    static constexpr uint32_t kColumns = kVramWidth / kCell;
    static constexpr uint32_t kRows = kVramHeight / kCell;
    uint32_t counts[kColumns * kRows] = {};
    bool stale = true;

    void add(const Rect& r);
    // Whether any count under r is above 0; r lies inside VRAM.
    bool occupied(const Rect& r) const;
};

inline uint64_t page_group_key(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return uint64_t{x} << 48 | uint64_t{y} << 32 | uint64_t{width} << 16 | height;
}

// A key's name form: "texupload-P4-...", no extension.
bool valid_key(const DuckTextureKey& key);
// Decimal digits only (no sign, no blanks), at most max.
std::optional<uint64_t> parse_decimal(std::string_view text, uint64_t max);
// ".png", ".jpg", ".jpeg" or ".webp" in any letter case.
bool image_extension(std::string_view path);

// A snapshot of area taken from vram, evicting the oldest sources to make room; null when
// the budget or the dumps of an evicted source do not allow it.
SourcePtr capture_source(DuckTexturePack& pack, const Rect& area, const uint16_t* vram, uint8_t kind);
// Lets go of those of the given sources no upload or page source uses any more.
void retire_dropped(DuckTexturePack& pack, std::vector<SourcePtr>& dropped);

// The draw's VRAM rectangle in words; nothing for an unusable query.
std::optional<Rect> query_rect(const HdTextureDrawQuery* query);
inline uint32_t texels_per_word(uint8_t format) { return format == DUCK_TEXTURE_P4 ? 4 : format == DUCK_TEXTURE_P8 ? 2 : 1; }

// Starts the pack worker unless it runs; the caller holds the worker mutex. Throws when no
// thread can be started.
void start_worker(DuckTexturePack& pack);
// Stops and joins the worker after it has written every queued dump.
void stop_worker(DuckTexturePack& pack);
// Evicts the least recently used unpinned ready entry (failed ones too when asked); false
// when there is none. The caller holds the worker mutex.
bool evict_one(Worker& worker, bool failed_too);
// Writes one dump as a PNG at path, through a temporary name, never over an existing file.
// Throws with the reason.
void write_dump(const std::string& path, const Image& image);
// A replacement file's bytes, or false when it cannot be read or is empty or over 64 MiB.
bool read_replacement_file(const std::string& path, std::vector<uint8_t>& data);
// The PNG file of an RGBA8 image: stored deflate blocks.
std::vector<uint8_t> png_bytes(const Image& image);

// Dump authoring: hands a source's usage to the worker; false when it could not.
bool finalize_source(DuckTexturePack& pack, Source& source, bool keep);
// Every pending dump handed over; false with the reason in error.
bool flush_dumps(DuckTexturePack& pack, std::string& error);

} // namespace psx::duckpack

struct DuckTexturePack {
    std::string root;
    std::string replacements_dir;
    std::string dumps_dir;

    std::string notes;
    uint64_t notes_count = 0;
    std::string info_text;
    bool budget_noted = false;

    std::vector<psx::duckpack::Entry> entries;
    std::unordered_map<uint64_t, std::vector<uint32_t>> upload_index[3];
    std::unordered_map<uint64_t, psx::duckpack::PageGroup> page_groups[3];
    std::unordered_map<std::string, uint32_t> stems;
    uint64_t duplicates = 0;

    psx::duckpack::UploadList uploads; // in report order
    psx::duckpack::UploadCells upload_cells;
    std::vector<psx::duckpack::UploadList::iterator> upload_scratch;
    std::vector<psx::duckpack::UploadList::iterator> offer_scratch; // the uploads under a dump offer
    std::vector<psx::duckpack::PageSource> page_sources;
    std::deque<psx::duckpack::SourcePtr> sources; // oldest first
    uint64_t snapshot_bytes = 0;
    psx::duckpack::SourcePtr spare_source; // a retired source, for the next capture to reuse
    std::vector<psx::duckpack::SourcePtr> dropped_scratch;
    std::vector<psx::duckpack::PendingCopy> pending_copies;
    bool copy_pending = false;
    std::deque<psx::duckpack::HashCacheEntry> hash_cache;
    std::deque<psx::duckpack::MatchCacheEntry> match_cache;
    uint64_t usage_records = 0;
    std::shared_ptr<psx::duckpack::DumpHistory> dump_history = std::make_shared<psx::duckpack::DumpHistory>();
    std::string dump_error;
    uint64_t dumps_queued = 0;
    uint64_t revision = 1;
    // Whoever adds to the page sources (or their usage) or the two caches marks it stale.
    psx::duckpack::Census census;

    DuckTexturePackConfig config{};
    uint64_t snapshot_budget = psx::duckpack::kBudgetBytes;
    uint64_t hash_cache_capacity = 256;
    uint64_t decode_budget = psx::duckpack::kBudgetBytes;

    psx::duckpack::Worker worker;

    uint32_t draw_counter = 0;
    std::chrono::steady_clock::time_point next_checkpoint = std::chrono::steady_clock::now() + std::chrono::seconds(1);

    DuckTexturePack();

    // Counts the note; its text joins the notes while they hold at most 2,047 characters.
    void note(std::string_view text);
    // Adds a replacement file under its canonical stem; a second file with the stem only
    // marks the first duplicate.
    void add_entry(const DuckTextureKey& key, std::string path);
    // Reads root/config.yaml when it is there.
    void read_config(const std::string& path);
};
