/*
 * Records the matrix in force at each projection command of a real frame, then puts a matrix
 * between two frames in its place when a render pass issues the same commands again. A capture
 * swaps the last list into previous and fills current through the command hook; its end pairs the
 * two lists and indexes current, which is what a replay searches. One object at a time owns the
 * hook, through s_active. The index and the used flags serve both stages, over previous while
 * pairing and over current while replaying, so they must be rebuilt between the two.
 */
#include "render_gl/passes/projection_capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "machine/gte/gte.h"
#include "machine/seams/render.h"
#include "render_gl/passes/motion_blend.h"

namespace {

// At this limit the index has 524288 buckets, so the doubling loops over 2 * capacity stay far
// from 32-bit overflow.
constexpr uint32_t kMaxCapacity = 262144;
constexpr uint32_t kMaxGap = 8;
constexpr double kReplayTurnLimit = 1.2;
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Record {
    uint64_t hash;
    uint32_t vertex[6]; // VXY0, VZ0, VXY1, VZ1, VXY2, VZ2 (zero for RTPS beyond the first)
    uint32_t site;
    uint32_t command;
    PSXMotionMatrix current;
    PSXMotionMatrix previous;
    uint8_t blend;
};

bool is_rtpt(uint32_t command) { return (command & 0x3Fu) == 0x30u; }

// Hashes only the vertex words the command reads, two for RTPS and six for RTPT. The matrix is
// left out, so that a vertex drawn under a moved matrix still lands in the same chain.
uint64_t record_hash(const Record& r) {
    uint64_t h = 0x14650FB0739D0383ull;
    auto mix = [&h](uint32_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(r.site);
    mix(r.command);
    const int words = is_rtpt(r.command) ? 6 : 2;
    for (int i = 0; i < words; ++i) mix(r.vertex[i]);
    return h;
}

// Must run before write_matrix touches the registers, since it reads the matrix from them. Words
// an RTPS does not use stay zero, which lets same_command compare all six.
Record record_of(const CPUState* ctx, uint32_t command) {
    Record r{};
    const uint32_t* d = ctx->gte_data;
    const uint32_t* c = ctx->gte_ctrl;
    r.vertex[0] = d[0];
    r.vertex[1] = d[1] & 0xFFFFu;
    if (is_rtpt(command)) {
        r.vertex[2] = d[2];
        r.vertex[3] = d[3] & 0xFFFFu;
        r.vertex[4] = d[4];
        r.vertex[5] = d[5] & 0xFFFFu;
    }
    // The return address tells call sites apart. The mask drops the segment bits, so 0x80012340
    // and 0x00012340 give the same site.
    r.site = ctx->gpr[31] & 0x1FFFFFFFu;
    r.command = command;
    // Control registers 0 to 3 each pack two signed 16-bit elements, low half first: 0x00011000
    // gives 4096 and then 1. The ninth element sits alone in register 4, and the translation
    // follows in 5 to 7.
    for (int i = 0; i < 4; ++i) {
        r.current.m[2 * i] = (int16_t)c[i];
        r.current.m[2 * i + 1] = (int16_t)(c[i] >> 16);
    }
    r.current.m[8] = (int16_t)c[4];
    for (int i = 0; i < 3; ++i) r.current.t[i] = (int32_t)c[5 + i];
    r.hash = record_hash(r);
    return r;
}

// The inverse of the unpacking in record_of. The casts through uint16_t keep a negative low
// element from spreading its sign bits into the high one.
void write_matrix(CPUState* ctx, const PSXMotionMatrix& m) {
    uint32_t* c = ctx->gte_ctrl;
    for (int i = 0; i < 4; ++i) c[i] = (uint16_t)m.m[2 * i] | (uint32_t)(uint16_t)m.m[2 * i + 1] << 16;
    c[4] = (uint32_t)(int32_t)m.m[8];
    for (int i = 0; i < 3; ++i) c[5 + i] = (uint32_t)m.t[i];
}

bool same_matrix(const PSXMotionMatrix& a, const PSXMotionMatrix& b) {
    return std::memcmp(a.m, b.m, sizeof a.m) == 0 && std::memcmp(a.t, b.t, sizeof a.t) == 0;
}

bool same_command(const Record& a, const Record& b) {
    return a.hash == b.hash && a.site == b.site && a.command == b.command &&
           std::memcmp(a.vertex, b.vertex, sizeof a.vertex) == 0;
}

// Squared distance, used only to rank candidates. Rotation elements are scaled down by 16, so a
// change of 4096 in one weighs as much as 256 units of translation. The subtraction is done in
// double because two int32 translations can differ by more than an int32 holds.
double matrix_distance(const PSXMotionMatrix& a, const PSXMotionMatrix& b) {
    double d = 0;
    for (int i = 0; i < 3; ++i) {
        const double e = (double)b.t[i] - a.t[i];
        d += e * e;
    }
    for (int i = 0; i < 9; ++i) {
        const double e = ((double)b.m[i] - a.m[i]) / 16.0;
        d += e * e;
    }
    return d;
}

// Positions of one list's records by hash, in list order within a hash. Sized once for the
// largest list; each build clears only the buckets it uses.
class HashIndex {
  public:
    void reserve(uint32_t capacity) {
        uint32_t size = 16;
        while (size < 2 * capacity) size <<= 1;
        heads_.assign(size, kNone);
        next_.assign(capacity, kNone);
    }
    void clear() {
        std::fill(heads_.begin(), heads_.begin() + (mask_ + 1), kNone);
        count_ = 0;
    }
    void build(const std::vector<Record>& list) {
        // Keeps at least two buckets per record: 100 records take 256 buckets. It never exceeds
        // what reserve allocated as long as the list stays within the capacity given there.
        uint32_t size = 16;
        while (size < 2 * list.size()) size <<= 1;
        mask_ = size - 1;
        std::fill(heads_.begin(), heads_.begin() + size, kNone);
        // Going backwards and inserting at the head leaves each chain in ascending list order,
        // which pairing and replay rely on when they deal with duplicates.
        for (uint32_t i = (uint32_t)list.size(); i-- > 0;) {
            uint32_t& head = heads_[bucket(list[i].hash)];
            next_[i] = head;
            head = i;
        }
        count_ = (uint32_t)list.size();
    }
    uint32_t first(uint64_t hash) const { return count_ ? heads_[bucket(hash)] : kNone; }
    uint32_t next(uint32_t pos) const { return next_[pos]; }

  private:
    uint32_t bucket(uint64_t hash) const { return (uint32_t)(hash ^ hash >> 32) & mask_; }
    std::vector<uint32_t> heads_, next_;
    uint32_t mask_ = 15, count_ = 0;
};

} // namespace

// Objects are linked through next from s_objects so that a session reset can reach them.
// previous_valid says whether the last finished capture is complete and non-empty, and so fit to
// pair with.
struct PSXProjectionCapture {
    PSXProjectionCapture* next = nullptr;
    uint32_t capacity = 0;
    std::vector<Record> current, previous;
    HashIndex index;
    std::vector<uint8_t> used;
    PSXProjectionStats stats{};
    uint8_t capturing = 0, replaying = 0, previous_valid = 0;
    double phase = 1.0;
};

namespace {

PSXProjectionCapture* s_objects = nullptr; // newest first
PSXProjectionCapture* s_active = nullptr;

// Replaces whichever object held the hook. That object keeps its own flags but receives no more
// commands.
void activate(PSXProjectionCapture* object) {
    s_active = object;
    g_psx_projection_command = psx_projection_command;
}

void deactivate() {
    s_active = nullptr;
    g_psx_projection_command = nullptr;
}

// Leaves the hook alone when another object has taken it over since.
void stop_if_active(PSXProjectionCapture* object) {
    if (s_active == object) deactivate();
}

// Greedy matching in list order: each current record takes the nearest unused previous record with
// the same command, site and vertices, and the earlier one on a tie. Every record ends up counted
// as unmatched, rejected or blended; changed is a subset of blended.
void pair_with_previous(PSXProjectionCapture* o, uint32_t gap, uint32_t limit) {
    o->index.build(o->previous);
    o->used.assign(o->previous.size(), 0);
    // The limit grows with the gap: 2 frames at 100 units allow 200 per axis. The 64-bit type
    // keeps the product of the two from wrapping.
    const int64_t most = (int64_t)gap * limit;
    for (Record& r : o->current) {
        uint32_t best = kNone;
        double best_distance = 0;
        for (uint32_t p = o->index.first(r.hash); p != kNone; p = o->index.next(p)) {
            const Record& c = o->previous[p];
            if (o->used[p] || !same_command(c, r)) continue;
            const double d = matrix_distance(c.current, r.current);
            if (best == kNone || d < best_distance) {
                best = p;
                best_distance = d;
            }
        }
        if (best == kNone) {
            ++o->stats.unmatched;
            continue;
        }
        // Claimed even if the pair is rejected below, so a later duplicate cannot take the same
        // record.
        o->used[best] = 1;
        r.previous = o->previous[best].current;
        bool near = true;
        for (int i = 0; i < 3; ++i)
            if (std::llabs((int64_t)r.current.t[i] - r.previous.t[i]) > most) near = false;
        PSXMotionMatrix half;
        // A trial blend halfway, whose matrix is thrown away; only its success is kept, to decide
        // whether replay may blend this record.
        r.blend = near && psx_motion_blend_matrix(&r.previous, &r.current, &half, 0.5, kReplayTurnLimit);
        if (!r.blend) {
            ++o->stats.rejected;
            continue;
        }
        ++o->stats.blended;
        if (!same_matrix(r.previous, r.current)) ++o->stats.changed;
    }
}

int replay(PSXProjectionCapture* o, CPUState* ctx, uint32_t command) {
    const Record probe = record_of(ctx, command);
    for (uint32_t p = o->index.first(probe.hash); p != kNone; p = o->index.next(p)) {
        // An index built over a longer list could yield positions beyond current. Chains ascend,
        // so nothing after this position would fit either.
        if (p >= o->used.size()) break;
        Record& r = o->current[p];
        // The matrix must match exactly as well, so a command the pass issues under a different
        // matrix is left untouched.
        if (o->used[p] || !same_command(r, probe) || !same_matrix(r.current, probe.current)) continue;
        // Marked before the early return, so that repeated identical commands consume their
        // records one by one, in capture order, even where nothing is replaced.
        o->used[p] = 1;
        if (!r.blend || same_matrix(r.previous, r.current)) return 0;
        PSXMotionMatrix m;
        psx_motion_blend_matrix(&r.previous, &r.current, &m, o->phase, kReplayTurnLimit);
        write_matrix(ctx, m);
        ++o->stats.replayed;
        return 1;
    }
    return 0;
}

} // namespace

extern "C" {

PSXProjectionCapture* psx_projection_create(uint32_t capacity) {
    if (capacity == 0 || capacity > kMaxCapacity) return nullptr;
    std::unique_ptr<PSXProjectionCapture> o(new (std::nothrow) PSXProjectionCapture);
    if (!o) return nullptr;
    // All storage is reserved here, so appending during a capture needs no allocation. If a
    // reservation fails, the unique_ptr frees the object, which has not been linked into the list
    // yet.
    try {
        o->capacity = capacity;
        o->current.reserve(capacity);
        o->previous.reserve(capacity);
        o->used.reserve(capacity);
        o->index.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    o->next = s_objects;
    s_objects = o.get();
    return o.release();
}

void psx_projection_destroy(PSXProjectionCapture* object) {
    if (!object) return;
    stop_if_active(object);
    for (PSXProjectionCapture** link = &s_objects; *link; link = &(*link)->next)
        if (*link == object) {
            *link = object->next;
            break;
        }
    delete object;
}

// Keeps the object linked and its buffers allocated, so it can capture again at once; the first
// capture afterwards has nothing to pair with.
void psx_projection_invalidate(PSXProjectionCapture* object) {
    if (!object) return;
    stop_if_active(object);
    object->current.clear();
    object->previous.clear();
    object->index.clear();
    object->used.clear();
    object->stats = PSXProjectionStats{};
    object->capturing = object->replaying = object->previous_valid = 0;
}

void psx_projection_reset_session(void) {
    for (PSXProjectionCapture* o = s_objects; o; o = o->next) psx_projection_invalidate(o);
    deactivate();
}

void psx_projection_capture_begin(PSXProjectionCapture* object) {
    // A pass re-runs a frame already captured: recording it would pair the frame with itself.
    if (!object || g_psx_render_pass_active) return;
    // The swap recycles both buffers: the frame before last is the one discarded.
    std::swap(object->current, object->previous);
    object->current.clear();
    object->stats = PSXProjectionStats{};
    object->capturing = 1;
    object->replaying = 0;
    activate(object);
}

int psx_projection_command(CPUState* ctx, uint32_t command) {
    PSXProjectionCapture* o = s_active;
    const uint32_t funct = command & 0x3Fu;
    // Only RTPS (0x01) and RTPT (0x30) are of interest. A result of 0 means the matrix registers
    // were not changed.
    if (!o || !ctx || (funct != 0x01u && funct != 0x30u)) return 0;
    const bool in_pass = g_psx_render_pass_active != 0;
    if (o->replaying && !in_pass) {
        o->replaying = 0; // the plugin never ended its replay: real frames keep their matrices
        deactivate();
        return 0;
    }
    if (o->capturing && !in_pass) {
        // Records past the capacity are counted and dropped. A single one makes capture_end refuse
        // to pair this frame, and the next frame cannot pair against it.
        if (o->current.size() >= o->capacity)
            ++o->stats.overflowed;
        else
            o->current.push_back(record_of(ctx, command));
        return 0;
    }
    if (o->replaying && in_pass) return replay(o, ctx, command);
    return 0;
}

void psx_projection_capture_end(PSXProjectionCapture* object, uint32_t frame_gap, uint32_t distance_limit) {
    if (!object) return;
    PSXProjectionCapture* o = object;
    o->capturing = 0;
    stop_if_active(o);
    o->stats.captured = (uint32_t)o->current.size();
    o->index.clear();
    if (frame_gap >= 1 && frame_gap <= kMaxGap && o->previous_valid && o->stats.overflowed == 0)
        pair_with_previous(o, frame_gap, distance_limit);
    else
        o->stats.unmatched = o->stats.captured;
    // Set after pairing, because until then the flag describes the previous list; from here on it
    // describes the list the next capture will swap into previous.
    o->previous_valid = o->stats.overflowed == 0 && !o->current.empty();
    // Replay looks commands up in the current frame, so the index moves over from previous.
    o->index.build(o->current);
}

void psx_projection_replay_begin(PSXProjectionCapture* object, uint32_t phase) {
    if (!object || !g_psx_render_pass_active) return;
    object->replaying = 1;
    object->capturing = 0;
    // Fresh flags let the same capture be replayed in several passes, each starting with every
    // record unused.
    object->used.assign(object->current.size(), 0);
    // Clamped to 1.0, so replay never extrapolates past the current frame; 32768 gives 0.5.
    object->phase = std::min<uint32_t>(phase, 65536u) / 65536.0;
    object->stats.replayed = 0;
    activate(object);
}

void psx_projection_replay_end(PSXProjectionCapture* object) {
    if (!object) return;
    object->replaying = 0;
    stop_if_active(object);
}

void psx_projection_stats(const PSXProjectionCapture* object, PSXProjectionStats* out) {
    if (!out) return;
    *out = object ? object->stats : PSXProjectionStats{};
}

} // extern "C"
