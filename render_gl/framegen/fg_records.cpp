/*
 * Copies drawing ops into the log of one of four records and keeps a note per triangle beside it.
 * fg_record picks the displayed picture an op belongs to; when that changes, fg_rotate turns the
 * notes into primitives, makes the record the newer of the closed pair and picks a free slot for
 * the next. Precise positions, depths and sources arrive ahead of their triangle and wait in
 * shared statics until it takes them. The notes are shared too and belong to the record being
 * recorded, so they must be used before empty_record clears them.
 */
#include "render_gl/framegen/fg_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render_gl/context/gl_state.h"
#include "render_gl/thread/rt_backend.h"

namespace psx::gl {

namespace {

constexpr uint64_t kFirstLog = 1ull << 20;
constexpr uint32_t kFirstOffsets = 8192;
constexpr uint32_t kFirstNotes = 4096;
constexpr uint32_t kFnvStart = 2166136261u;
// A source belongs to the triangle drawn when every corner is this close to its own.
constexpr float kSourceReach = 1.5f;

// Positions and area are in VRAM coordinates here; prim_of makes them relative once the display is
// known at closing.
struct FgTriangleNote {
    int32_t op;
    uint32_t hash;
    uint32_t src[3];
    float sx[3], sy[3];
    float view[9]; // x, y, z per vertex
    float h[3];
    float depth[3];
    int32_t area[4];
};

FgFrameRecord s_records[kFgRecords];
FgDisplayTable s_displays{};
int s_recording = 0;
int s_view = -1;
int s_newer = -1, s_older = -1;
bool s_drop = false;
FgTriangleNote* s_notes = nullptr;
uint32_t s_note_count = 0, s_note_capacity = 0;
bool s_precise_pending = false;
int32_t s_precise[6] = {};
bool s_depth_pending = false;
float s_depth[3] = {};
bool s_source_pending = false;
uint8_t s_source[kFgSourceBytes] = {};
uint64_t s_src_triangles = 0;

uint32_t word(const uint8_t* p, int i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    return w;
}
int32_t iword(const uint8_t* p, int i) { return static_cast<int32_t>(word(p, i)); }
float fword(const uint8_t* p, int i) {
    float f;
    std::memcpy(&f, p + 4 * i, 4);
    return f;
}

void clear_pending() {
    s_precise_pending = false;
    s_depth_pending = false;
    s_source_pending = false;
}

// Storage is kept and only the counts go to 0. The start state is read from the executor now, so
// this must run before the op that opens the record takes effect.
void empty_record(FgFrameRecord& r) {
    r.used = 0;
    r.ops = 0;
    r.valid = 0;
    fg_prims_reset(&r.prims);
    r.start = fg_state_capture();
    s_note_count = 0;
    s_precise_pending = false;
    s_source_pending = false;
}

bool append(FgFrameRecord& r, int op, int sub, const uint8_t* payload, uint32_t len) {
    // An entry is op and sub (2 bytes each), a 4-byte length and the payload padded to a multiple
    // of 4: a length of 10 takes 8 + 12 = 20 bytes, the last 2 zero.
    const uint64_t entry = 8 + ((static_cast<uint64_t>(len) + 3) & ~3ull);
    if (r.used + entry > r.capacity) {
        uint64_t cap = r.capacity ? r.capacity : kFirstLog;
        while (cap < r.used + entry) cap *= 2;
        void* p = std::realloc(r.log, cap);
        if (!p) return false;
        r.log = static_cast<uint8_t*>(p);
        r.capacity = cap;
    }
    if (r.ops >= r.offsets_capacity) {
        const uint64_t cap = r.offsets_capacity ? 2ull * r.offsets_capacity : kFirstOffsets;
        if (cap > 0xFFFFFFFFull) return false;
        void* p = std::realloc(r.offsets, cap * sizeof(uint32_t));
        if (!p) return false;
        r.offsets = static_cast<uint32_t*>(p);
        r.offsets_capacity = static_cast<uint32_t>(cap);
    }
    // Offsets are 32 bits, so an entry starting past 4 GiB is refused. The used size and op count
    // change only below, so after a failure the record reads as it did before.
    if (r.used > 0xFFFFFFFFull) return false;
    uint8_t* at = r.log + r.used;
    const uint16_t head16[2] = {static_cast<uint16_t>(op), static_cast<uint16_t>(sub)};
    std::memcpy(at, head16, 4);
    std::memcpy(at + 4, &len, 4);
    if (len) std::memcpy(at + 8, payload, len);
    std::memset(at + 8 + len, 0, entry - 8 - len);
    r.offsets[r.ops++] = static_cast<uint32_t>(r.used);
    r.used += entry;
    return true;
}

bool add_note(const FgTriangleNote& n) {
    if (s_note_count >= s_note_capacity) {
        const uint64_t cap = s_note_capacity ? 2ull * s_note_capacity : kFirstNotes;
        if (cap > 0xFFFFFFFFull) return false;
        void* p = std::realloc(s_notes, cap * sizeof(FgTriangleNote));
        if (!p) return false;
        s_notes = static_cast<FgTriangleNote*>(p);
        s_note_capacity = static_cast<uint32_t>(cap);
    }
    s_notes[s_note_count++] = n;
    return true;
}

// Which displayed picture a draw belongs to: the first entry holding the point.
int view_of(int px, int py) {
    for (int i = 0; i < s_displays.count; ++i) {
        // The right and bottom edges are outside: with a display at 0, 240 of 320 by 240, point 0,
        // 240 is in and 320, 240 is not.
        const int32_t* d = s_displays.rect[i];
        if (px >= d[0] && px < d[0] + d[2] && py >= d[1] && py < d[1] + d[3]) return i;
    }
    return -1;
}

// Where a projected corner lands on screen: clip x or y over w, as the projected draw puts it.
// A corner on the eye plane (w 0) has no such place; its clip value stands in, and replay
// leaves it where it is whatever the placement says.
double projected_screen(double clip, double w) {
    const double s = clip / w;
    // Tested as a float because the note stores floats: a quotient finite as a double can overflow
    // there.
    return std::isfinite(static_cast<float>(s)) ? s : clip;
}

// The hash covers how the triangle looks and leaves out its corner positions, so a triangle that
// moves between two frames can keep its hash. Each case reads the corners from its op's own layout
// into x and y.
void take_note(int op, const uint8_t* p, uint32_t len, int32_t op_index) {
    FgTriangleNote n{};
    n.op = op_index;
    uint32_t hw[8];
    int count = 0;
    double x[3], y[3];
    auto pack = [&](int u, int v) { return (word(p, u) & 0xFFFFu) | word(p, v) << 16; };
    switch (op) {
        case kRtFlatTri:
            hw[0] = 9, hw[1] = word(p, 6), count = 2;
            for (int k = 0; k < 3; ++k) x[k] = iword(p, 2 * k), y[k] = iword(p, 2 * k + 1);
            break;
        case kRtGouraudTri:
            // Only the constant is hashed, so Gouraud triangles are told apart by the draw area
            // that prim_of adds and not by their payload.
            hw[0] = 10, count = 1;
            for (int k = 0; k < 3; ++k) x[k] = iword(p, 3 * k), y[k] = iword(p, 3 * k + 1);
            break;
        case kRtTexTri:
            hw[0] = pack(2, 3), hw[1] = pack(6, 7), hw[2] = pack(10, 11), hw[3] = 11;
            hw[4] = word(p, 12), hw[5] = word(p, 13), hw[6] = word(p, 14), count = 7;
            for (int k = 0; k < 3; ++k) x[k] = iword(p, 4 * k), y[k] = iword(p, 4 * k + 1);
            break;
        case kRtShadedTexTri:
            hw[0] = pack(2, 3), hw[1] = pack(7, 8), hw[2] = pack(12, 13), hw[3] = 12;
            for (int i = 0; i < 4; ++i) hw[4 + i] = word(p, 15 + i);
            count = 8;
            for (int k = 0; k < 3; ++k) x[k] = iword(p, 5 * k), y[k] = iword(p, 5 * k + 1);
            break;
        default: { // 28: three vertices of eight doubles, the texture page words at byte 192
            if (len < 208) return;
            double v[3][8];
            std::memcpy(v, p, sizeof v);
            for (int k = 0; k < 3; ++k) {
                // Rounded down to sixteenths, so a difference too small to cross a step leaves the
                // hash alone: 10.3 gives 164.
                hw[k] = static_cast<uint32_t>(static_cast<int32_t>(std::floor(16 * v[k][3]))) |
                        static_cast<uint32_t>(static_cast<int32_t>(std::floor(16 * v[k][4]))) << 16;
                x[k] = projected_screen(v[k][0], v[k][2]);
                y[k] = projected_screen(v[k][1], v[k][2]);
            }
            hw[3] = 28;
            for (int i = 0; i < 4; ++i) hw[4 + i] = word(p, 48 + i);
            count = 8;
            break;
        }
    }
    n.hash = fg_hash(kFnvStart, hw, count);
    for (int k = 0; k < 3; ++k) {
        const bool precise = s_precise_pending && op != kRtProjected;
        // Pending positions have 16 fraction bits: 6586368 stands for 100.5. A projected triangle
        // ignores them and keeps its divided place.
        n.sx[k] = precise ? static_cast<float>(s_precise[2 * k] * (1.0 / 65536)) : static_cast<float>(x[k]);
        n.sy[k] = precise ? static_cast<float>(s_precise[2 * k + 1] * (1.0 / 65536)) : static_cast<float>(y[k]);
    }
    if (s_source_pending) {
        // One corner out of reach rejects the whole source, and the ids, view positions and h stay
        // 0. A corner sourced at x 100 matches one drawn at 101.5 but not at 101.75.
        bool near = true;
        for (int k = 0; k < 3; ++k)
            near &= std::fabs(n.sx[k] - iword(s_source, 3 + 2 * k)) <= kSourceReach &&
                    std::fabs(n.sy[k] - iword(s_source, 4 + 2 * k)) <= kSourceReach;
        if (near) {
            for (int k = 0; k < 3; ++k) n.src[k] = word(s_source, k);
            for (int i = 0; i < 9; ++i) n.view[i] = static_cast<float>(iword(s_source, 9 + i));
            for (int k = 0; k < 3; ++k) n.h[k] = static_cast<float>(iword(s_source, 18 + k));
        }
    }
    if (s_depth_pending)
        for (int k = 0; k < 3; ++k) n.depth[k] = s_depth[k] >= 1 ? s_depth[k] : 0;
    const FgDrawState now = fg_state_capture();
    std::copy(now.area, now.area + 4, n.area);
    add_note(n);
}

bool is_triangle(int op) { return (op >= kRtFlatTri && op <= kRtShadedTexTri) || op == kRtProjected; }

FgPrim prim_of(const FgTriangleNote& n, const int32_t* d) {
    FgPrim p{};
    p.op = n.op;
    // Relative to the display, the same picture drawn in two buffers gives equal keys: a y range
    // of 240 to 479 in a display at y 240 becomes 0 to 239, as in the one at 0.
    const int32_t rel[4] = {n.area[0] - d[0], n.area[1] - d[1], n.area[2] - d[0], n.area[3] - d[1]};
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        words[i] = static_cast<uint32_t>(rel[i]);
        p.area[i] = static_cast<float>(rel[i]);
    }
    p.key = fg_hash(n.hash, words, 4);
    p.view_key = fg_hash(kFnvStart, words, 4);
    for (int k = 0; k < 3; ++k) {
        p.src[k] = n.src[k];
        p.sx[k] = n.sx[k] - static_cast<float>(d[0]);
        p.sy[k] = n.sy[k] - static_cast<float>(d[1]);
        p.vx[k] = n.view[3 * k];
        p.vy[k] = n.view[3 * k + 1];
        p.vz[k] = n.view[3 * k + 2];
        p.h[k] = n.h[k];
        p.depth[k] = n.depth[k];
    }
    return p;
}

// The map and the primitives of a closing record; false when memory ran out.
bool build_prims(FgFrameRecord& r) {
    if (r.ops > r.map_capacity) {
        void* p = std::realloc(r.map, static_cast<size_t>(r.ops) * sizeof(int32_t));
        if (!p) return false;
        r.map = static_cast<int32_t*>(p);
        r.map_capacity = r.ops;
    }
    std::fill(r.map, r.map + r.ops, -1);
    const int32_t* d = r.display;
    for (uint32_t i = 0; i < s_note_count; ++i) {
        const FgTriangleNote& n = s_notes[i];
        // Area ends are inclusive and display ends exclusive, hence >= against the origin and <
        // against the far edge. A note outside keeps -1 in the map.
        if (!(n.area[2] >= d[0] && n.area[0] < d[0] + d[2] && n.area[3] >= d[1] && n.area[1] < d[1] + d[3])) continue;
        const FgPrim p = prim_of(n, d);
        if (!fg_prims_add(&r.prims, &p)) return false;
        if (n.op >= 0 && static_cast<uint32_t>(n.op) < r.ops) r.map[n.op] = static_cast<int32_t>(r.prims.count - 1);
    }
    return true;
}

} // namespace

// The index must be below r.ops. The payload points into the log, so it is lost when a later
// append moves the storage, and it is sure to be aligned to 4 bytes only, not 8.
FgOp fg_record_op_at(const FgFrameRecord& r, uint32_t index) {
    const uint8_t* at = r.log + r.offsets[index];
    uint16_t head16[2];
    uint32_t len;
    std::memcpy(head16, at, 4);
    std::memcpy(&len, at + 4, 4);
    return FgOp{head16[0], head16[1], len, at + 8};
}

FgFrameRecord* fg_records() { return s_records; }
FgDisplayTable& fg_displays() { return s_displays; }
int fg_newer_index() { return s_newer; }
int fg_older_index() { return s_older; }
int fg_recording_index() { return s_recording; }
int fg_current_view() { return s_view; }
void fg_clear_current_view() { s_view = -1; }
uint64_t fg_src_triangles() { return s_src_triangles; }

// The ranges depend on how the ops are numbered: one numbered inside a range is recorded without
// being named here.
bool fg_op_recorded(int op) {
    return (op >= kRtSemi && op <= kRtFillRect) || (op >= kRtFlatTri && op <= kRtShadedLine) || op == kRtDrawArea ||
           op == kRtDrawOffset || (op >= kRtWideView && op <= kRtProjected) || op == kRtComposite ||
           op == kRtDepthTri || op == kRtDither;
}

void fg_record(int op, int sub, const uint8_t* payload, uint32_t len) {
    if (op == kRtFgSource) {
        if (len < kFgSourceBytes) return;
        std::memcpy(s_source, payload, kFgSourceBytes);
        s_source_pending = true;
        ++s_src_triangles;
        return;
    }
    if (!fg_op_recorded(op)) return;
    // A fill goes by its own corner, and triangles, rectangles and lines by the corner of the draw
    // area in force; ops that only set state stay with the current view.
    int view = s_view;
    if (op == kRtFillRect && len >= 8) {
        view = view_of(iword(payload, 0), iword(payload, 1));
    } else if (is_triangle(op) || (op >= kRtFlatRect && op <= kRtShadedLine)) {
        const FgDrawState st = fg_state_capture();
        view = view_of(st.area[0], st.area[1]);
    }
    if (view < 0) view = s_view;
    if (view != s_view) {
        // With no view yet, what was logged so far is dropped and recording restarts here; the
        // state those ops set is not lost, as empty_record reads it from the executor.
        if (s_view < 0) {
            empty_record(s_records[s_recording]);
            s_drop = false;
        } else {
            fg_rotate();
        }
        s_view = view;
    }
    FgFrameRecord& r = s_records[s_recording];
    const int32_t index = static_cast<int32_t>(r.ops);
    if (!append(r, op, sub, payload, len)) return;
    if (op == kRtDepthTri && len >= 16) {
        s_depth_pending = word(payload, 0) != 0;
        for (int k = 0; k < 3; ++k) s_depth[k] = fword(payload, 1 + k);
    } else if (op == kRtPrecise && len >= 28) {
        s_precise_pending = word(payload, 0) != 0;
        for (int i = 0; i < 6; ++i) s_precise[i] = iword(payload, 1 + i);
    } else if (is_triangle(op)) {
        take_note(op, payload, len, index);
        // Pending data serves one triangle, even when take_note returned early.
        clear_pending();
    }
}

// Order matters: the display rectangle must be set before build_prims measures against it, and the
// closed pair must move on before a free slot is sought.
void fg_rotate() {
    FgFrameRecord& r = s_records[s_recording];
    r.valid = 1;
    if (s_view >= 0 && s_view < s_displays.count) std::copy(s_displays.rect[s_view], s_displays.rect[s_view] + 4, r.display);
    r.wide_width = rtb_mirrors().wide_width;
    r.wide_margin = rtb_mirrors().wide_margin;
    r.scale = s_scale;
    fg_prims_reset(&r.prims);
    if (!build_prims(r)) r.valid = 0;
    if (s_drop) {
        r.valid = 0;
        s_drop = false;
    }
    s_older = s_newer;
    s_newer = s_recording;
    int shown_older = -1, shown_newer = -1;
    const bool running = fg_sequence_pair(&shown_older, &shown_newer);
    int next = -1;
    // The next slot must be neither in the closed pair nor shown by a running sequence. With 2 and
    // 3 closed and 0 and 1 shown none is left, so the sequence is ended and slot 0 taken; with
    // four slots and a pair to avoid, the second search finds one.
    for (int i = 0; i < kFgRecords && next < 0; ++i)
        if (i != s_newer && i != s_older && (!running || (i != shown_older && i != shown_newer))) next = i;
    if (next < 0) {
        fg_sequence_end();
        for (int i = 0; i < kFgRecords && next < 0; ++i)
            if (i != s_newer && i != s_older) next = i;
    }
    s_recording = next;
    empty_record(s_records[s_recording]);
}

// The newer and older indexes keep their values, so a user of them has to check valid as well.
void fg_records_reset() {
    for (FgFrameRecord& r : s_records) r.valid = 0;
    s_view = -1;
    empty_record(s_records[s_recording]);
    s_depth_pending = false;
}

void fg_records_invalidate_closed() {
    for (int i = 0; i < kFgRecords; ++i)
        if (i != s_recording) s_records[i].valid = 0;
}

// Takes effect when fg_rotate closes the record; opening a first view clears it.
void fg_records_mark_drop() { s_drop = true; }

void fg_records_release() {
    for (FgFrameRecord& r : s_records) {
        std::free(r.log);
        std::free(r.offsets);
        std::free(r.map);
        fg_prims_free(&r.prims);
        r = FgFrameRecord{};
    }
    std::free(s_notes);
    s_notes = nullptr;
    s_note_count = s_note_capacity = 0;
    s_displays = FgDisplayTable{};
    s_recording = 0;
    s_view = -1;
    s_newer = s_older = -1;
    s_drop = false;
    clear_pending();
    s_src_triangles = 0;
}

} // namespace psx::gl
