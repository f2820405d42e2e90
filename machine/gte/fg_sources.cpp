// Frame-generation sources: for each screen position, which projection (call site and
// view-space vertex) put a vertex there this frame, so that generated frames can move it.
#include <cstdlib>
#include <initializer_list>

#include "machine/gte/gte_precision.h"
#include "machine/gte/precision_queries.h"
#include "machine/seams/frontend.h"

namespace {

constexpr uint32_t kSide = 2048;
constexpr uint32_t kCells = kSide * kSide;
// Must stay a power of two, because the slot is taken as id & (kRing - 1).
constexpr uint32_t kRing = 131072;

// The primary and secondary fields hold record ids, not pointers; 0 means none.
struct SourceCell {
    uint32_t primary, secondary;
    uint32_t stamp; // (frame << 1) | conflict
};

// The id is kept in the record so that a reader can tell when its slot has been reused.
struct SourceRecord {
    uint32_t id, key, site;
    int32_t view[3];
    int32_t h;
};

struct FgSources {
    SourceCell* cells = nullptr;
    SourceRecord* ring = nullptr;
    uint32_t next_id = 1;
};
FgSources s_fg;

// One more than the frame count, so that frame 0 differs from the stamp of a zeroed cell; 31 bits,
// because the stamp keeps its lowest bit for the conflict.
uint32_t frame_now() { return (uint32_t)(s_frame_count + 1) & 0x7FFFFFFFu; }

// Returns null for id 0 and for a record already overwritten: ids 5 and 131077 share slot 5, so
// once the second is noted the first is gone.
const SourceRecord* record(uint32_t id) {
    const SourceRecord& r = s_fg.ring[id & (kRing - 1)];
    return id && r.id == id ? &r : nullptr;
}

bool near(const SourceRecord& a, const SourceRecord& b) {
    for (int i = 0; i < 3; ++i) {
        // The difference is taken in 64 bits because two 32-bit values can lie further apart than
        // an int32_t holds.
        const int64_t d = (int64_t)a.view[i] - b.view[i];
        if (d < -2 || d > 2) return false;
    }
    return true;
}

// An FNV-1a style hash over the site, low byte first, then the three coordinates; the high byte of
// a coordinate uses its own multiplier. The result is never 0.
uint32_t source_key(uint32_t site, const int16_t v[3]) {
    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < 4; ++i) h = (h ^ ((site >> (8 * i)) & 0xFFu)) * 0x01000193u;
    for (int i = 0; i < 3; ++i) {
        const uint16_t c = (uint16_t)v[i];
        h = (h ^ (c & 0xFFu)) * 0x01000193u;
        h = (h ^ (c >> 8)) * 0x3EE6B34Bu;
    }
    return h <= 1 ? 1 : h;
}

// Clearing the cells pointer also switches the feature off, since that pointer is the enabled
// flag.
void release() {
    std::free(s_fg.cells);
    std::free(s_fg.ring);
    s_fg.cells = nullptr;
    s_fg.ring = nullptr;
}

} // namespace

namespace psx::gte {

bool fg_sources_enabled() { return s_fg.cells != nullptr; }

void fg_source_note(uint32_t sxy, uint32_t site, const int16_t v[3], const int16_t rt[9], const int32_t tr[3],
                    uint32_t h) {
    if (!s_fg.cells) return;
    const int32_t sx = (int16_t)(sxy & 0xFFFFu), sy = (int16_t)(sxy >> 16);
    if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return;
    const uint32_t id = s_fg.next_id;
    // Ids run from 1 to 0xFFFFFFFE and then restart at 1, skipping the 0 that means none.
    s_fg.next_id = id >= 0xFFFFFFFEu ? 1 : id + 1;
    SourceRecord r{id, source_key(site, v), site, {0, 0, 0}, (int32_t)h};
    for (int k = 0; k < 3; ++k) {
        // The matrix has 12 fraction bits, so tr is scaled by 0x1000 to match before the shift
        // drops them: tr 10, a first factor of 0x1000 and v[0] = 5 give 61440 >> 12 = 15.
        const int64_t dot = (int64_t)tr[k] * 0x1000 + (int64_t)rt[3 * k] * v[0] + (int64_t)rt[3 * k + 1] * v[1] +
                            (int64_t)rt[3 * k + 2] * v[2];
        r.view[k] = (int32_t)(uint32_t)((uint64_t)dot >> 12);
    }
    s_fg.ring[id & (kRing - 1)] = r;

    SourceCell& c = s_fg.cells[(uint32_t)(sy + 1024) * kSide + (uint32_t)(sx + 1024)];
    const uint32_t f = frame_now();
    // The first note of a frame replaces the cell, dropping the earlier frame's candidates and
    // conflict.
    if ((c.stamp >> 1) != f) {
        c = {id, 0, f << 1};
        return;
    }
    const SourceRecord* p = record(c.primary);
    // Nearly equal vertices count as one source, and the smaller key wins, so the choice between
    // two does not depend on which came first.
    if (p && near(*p, r)) {
        if (r.key < p->key) c.primary = id;
        return;
    }
    if (c.secondary == 0) {
        c.secondary = id;
        return;
    }
    const SourceRecord* s = record(c.secondary);
    // A third distinct vertex, or a secondary whose record was overwritten, makes the cell
    // ambiguous for the rest of the frame.
    if (!s || !near(*s, r))
        c.stamp |= 1u;
    else if (r.key < s->key)
        c.secondary = id;
}

} // namespace psx::gte

extern "C" {

int gte_fg_source_set(int on) {
    if (!on) {
        release();
        return 0;
    }
    if (!s_fg.cells) s_fg.cells = static_cast<SourceCell*>(std::calloc(kCells, sizeof(SourceCell)));
    if (!s_fg.ring) s_fg.ring = static_cast<SourceRecord*>(std::calloc(kRing, sizeof(SourceRecord)));
    // Both buffers or neither: a lone cells pointer would read as enabled and lead to a null ring.
    if (!s_fg.cells || !s_fg.ring) {
        release();
        return 0;
    }
    return 1;
}

int gte_fg_source_enabled(void) { return s_fg.cells ? 1 : 0; }

// Returns how many candidates were found, 0 to 2; with a null out it only counts them.
int gte_fg_source_lookup(uint32_t word, GteFgSourceCandidates* out) {
    if (!s_fg.cells) return 0;
    const int32_t sx = (int16_t)(word & 0xFFFFu), sy = (int16_t)(word >> 16);
    if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return 0;
    const SourceCell& c = s_fg.cells[(uint32_t)(sy + 1024) * kSide + (uint32_t)(sx + 1024)];
    if (!c.primary || (c.stamp & 1u)) return 0;
    // The + 1 offsets the one in frame_now: at frame count 10, a cell noted at count 10 has age 0
    // and one noted at count 8 has age 2. The mask keeps this right across the wrap.
    const uint32_t age = ((uint32_t)s_frame_count - (c.stamp >> 1) + 1) & 0x7FFFFFFFu;
    if (age > 4) return 0;
    int n = 0;
    for (uint32_t id : {c.primary, c.secondary}) {
        const SourceRecord* r = record(id);
        // Overwritten records are skipped and the rest packed from index 0, so candidate 0 may be
        // the secondary.
        if (!r) continue;
        if (out) {
            uint32_t* o = out->candidate[n];
            o[0] = r->key;
            o[1] = r->site;
            o[2] = (uint32_t)r->view[0];
            o[3] = (uint32_t)r->view[1];
            o[4] = (uint32_t)r->view[2];
            o[5] = (uint32_t)r->h;
        }
        ++n;
    }
    return n;
}

} // extern "C"
