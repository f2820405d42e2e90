// The Beetle-style pack's own types, shared by its scanning, upload tracking, tracking-state
// and matching modules. Nothing outside hdassets/ (and its tests) includes this.
#pragma once

#include <algorithm>
#include <atomic>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hdassets/hd_texture_pack.h"

namespace psx::hdpack {

constexpr uint32_t kVramWidth = 1024;
constexpr uint32_t kVramHeight = 512;
constexpr uint64_t kVramWords = uint64_t{kVramWidth} * kVramHeight;
constexpr uint64_t kDecodeBudgetBytes = 64ull << 20;

struct Rect {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w == 0 || h == 0; }
};

// One physical piece of an upload; source is where its first word lies in the upload's grid.
struct Fragment {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t src_x = 0, src_y = 0;
    Rect rect() const { return {x, y, w, h}; }
};

struct Upload {
    uint64_t serial = 0;
    uint32_t hash = 0;
    uint16_t width = 0, height = 0;
    Rect bounds;
    std::vector<Fragment> fragments; // never overlapping
    std::vector<uint16_t> cells;     // where the index lists it
};

// 32 x 16 cells of 32 x 32 words, each listing the serials whose bounds touch it.
constexpr uint32_t kCellSize = 32;
constexpr uint32_t kCellColumns = kVramWidth / kCellSize;
constexpr uint32_t kCellRows = kVramHeight / kCellSize;
constexpr uint32_t kCellCount = kCellColumns * kCellRows;

struct UploadIndex {
    std::array<std::vector<uint64_t>, kCellCount> cells;
    std::unordered_map<uint64_t, size_t> serial_map; // serial -> place in the uploads vector
};

struct EntryRecord {
    uint32_t texture_hash = 0;
    uint32_t palette_hash = 0;
    std::string path;
    std::string name;
    bool ambiguous = false;
    uint32_t slot = 0; // its record in the decode cache
};

// One decoded replacement, shared by the cache and every lease on it.
struct DecodedImage {
    std::vector<uint8_t> pixels; // RGBA8, rows top first, width x 4 bytes each
    int32_t width = 0, height = 0;
};

enum DecodeState : int32_t {
    kDecodeAbsent = -1, // not in the cache: never asked for, or evicted
    kDecodeQueued = 0,
    kDecodeDecoding = 1,
    kDecodeReady = 2,
    kDecodeFailed = 3, // for the pack's life
};

// The cache's record of one entry. Every entry has one from the pack's opening on, so a
// request for a ready or failed key reads its state without the lock; everything else
// changes only under the cache's mutex.
struct Decode {
    std::atomic<int32_t> state{kDecodeAbsent};
    std::atomic<uint64_t> last_use{0};
    uint64_t key = 0;
    std::string path;
    std::shared_ptr<const DecodedImage> image; // set only when ready
    uint64_t bytes = 0;                        // width x height x 4 when ready
    bool pinned = false; // stored by a preload: never evicted, outside the budget
};

constexpr size_t kDecodeQueueLimit = 32;

// Decoded replacement images, fed by one background worker so the drawing thread never
// decodes; the mutex guards every field below it (but for the two atomics of a Decode).
struct DecodeCache {
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_ptr<Decode[]> slots; // one per entry, in the entry's slot
    size_t slot_count = 0;
    std::deque<uint32_t> queue; // slots waiting for the worker
    std::thread worker;
    uint64_t budget = kDecodeBudgetBytes;
    uint64_t used = 0; // ready entries the worker stored; pinned ones are not counted
    std::atomic<uint64_t> tick{0};
    bool worker_started = false;
    bool stopping = false;

    // Not a locked increment: a matched draw stamps its use on every frame, and two uses
    // racing each other may repeat a stamp, which only blurs their order for eviction.
    uint64_t next_tick() {
        const uint64_t t = tick.load(std::memory_order_relaxed) + 1;
        tick.store(t, std::memory_order_relaxed);
        return t;
    }
    // Erases ready unpinned entries, least recently used first, until incoming bytes fit.
    void evict(uint64_t incoming);
    void run_worker();
    void stop_worker();
};

// The whole file, or nothing when it cannot be opened or read, is empty or is above 64 MiB.
std::optional<std::vector<uint8_t>> read_image_file(const std::string& path);

inline uint64_t make_key(uint32_t texture_hash, uint32_t palette_hash) {
    return uint64_t{texture_hash} << 32 | palette_hash;
}

// Text of a key ("1a2b-index", "abc-0"): the two hashes, or nullopt.
std::optional<uint64_t> parse_key_text(std::string_view text);
// A replacement file name: ".png" in any case behind a key.
std::optional<uint64_t> parse_png_filename(std::string_view filename);

// The rectangle split where it runs past the right or bottom edge of VRAM; nothing unless
// 1 <= w <= 1024 and 1 <= h <= 512. The first form fills at most four pieces and counts them.
size_t physical_split(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Fragment out[4]);
std::vector<Fragment> physical_fragments(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
std::vector<Rect> physical_rects(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
Rect fragment_bounds(const std::vector<Fragment>& fragments);
Rect rect_union(Rect a, Rect b);

// Half-open: touching edges do not overlap.
inline bool overlaps(const Rect& a, const Rect& b) {
    return a.x < uint64_t{b.x} + b.w && b.x < uint64_t{a.x} + a.w && a.y < uint64_t{b.y} + b.h &&
           b.y < uint64_t{a.y} + a.h;
}

// Appends the pieces of f outside q (above, below, left, right; the empty ones left out),
// each with its source moved along. f and q must overlap.
template <typename Piece, typename Out>
void cut_outside(const Piece& f, const Rect& q, Out& out) {
    const uint32_t top = std::max(f.y, q.y);
    const uint32_t bottom = std::min(f.y + f.h, q.y + q.h);
    const uint32_t left = std::max(f.x, q.x);
    const uint32_t right = std::min(f.x + f.w, q.x + q.w);
    auto piece = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        Piece p = f;
        p.x = x;
        p.y = y;
        p.w = w;
        p.h = h;
        if constexpr (requires { p.src_x; }) {
            p.src_x = f.src_x + (x - f.x);
            p.src_y = f.src_y + (y - f.y);
        }
        out.push_back(p);
    };
    if (f.y < q.y) piece(f.x, f.y, f.w, q.y - f.y);
    if (f.y + f.h > bottom) piece(f.x, bottom, f.w, f.y + f.h - bottom);
    if (left > f.x) piece(f.x, top, left - f.x, bottom - top);
    if (f.x + f.w > right) piece(right, top, f.x + f.w - right, bottom - top);
}

inline uint16_t upload_index_cell(uint32_t column, uint32_t row) {
    return static_cast<uint16_t>(column + row * kCellColumns);
}

bool valid_fragment(const Fragment& f, uint32_t width, uint32_t height);
// Whether any two of the fragments share a word (a sweep, so a hostile blob with many
// fragments costs n log n).
bool fragments_overlap(const std::vector<Fragment>& fragments);

struct ParsedTracking {
    uint64_t next_serial = 0;
    std::vector<Upload> uploads;
};
// The whole "HDT1" blob checked and read, or nullopt.
std::optional<ParsedTracking> parse_tracking_state(const uint8_t* data, size_t size);

} // namespace psx::hdpack

struct HdTexturePack {
    std::string root;
    std::string replacement_dir;
    std::unordered_map<uint64_t, psx::hdpack::EntryRecord> entries;
    std::unordered_set<uint32_t> texture_hashes;
    uint32_t identity = 0;
    uint64_t png_file_count = 0;
    uint64_t ambiguous_key_count = 0;
    uint64_t named_key_count = 0;
    uint64_t next_serial = 1;
    std::vector<psx::hdpack::Upload> uploads; // in order of creation
    psx::hdpack::UploadIndex index;
    psx::hdpack::Rect tracking_bounds; // empty when nothing is tracked
    psx::hdpack::DecodeCache decode;

    // Gives every entry its decode-cache record; once, when the pack is opened.
    void decode_slots_create();
    // The decode-cache record of an entry that is not ambiguous, else null.
    psx::hdpack::Decode* decode_slot(uint64_t key);

    ~HdTexturePack() { decode.stop_worker(); }

    // The index and tracking bounds derived afresh from the uploads vector.
    void upload_index_rebuild();
    void upload_index_clear();
    void upload_index_add(psx::hdpack::Upload& upload, size_t place);
    void upload_index_remove(psx::hdpack::Upload& upload);
    // Ascending serials registered in the cells under the rectangles, each once.
    void upload_index_collect(const psx::hdpack::Rect* rects, size_t count, std::vector<uint64_t>& out) const;
};
