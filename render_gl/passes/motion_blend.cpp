/*
 * Records chosen guest values for two successive frames and computes in-between values from them
 * for a moment t. A caller opens a frame with begin, records values with track, and calls prepare,
 * which sorts both frames and pairs entries that agree in address, kind and key. Apply then writes
 * the blends into guest memory, while blend_at hands one out without writing. The two frames sit
 * in a pair of buffers that begin swaps, so pairs are index links into those buffers and are
 * dropped at each begin or invalidate.
 */
#include "render_gl/passes/motion_blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "render_gl/passes/rotation_blend.h"
#include "render_gl/seams/mod_guest.h"

namespace {

using psx::gl::round_half_away;

constexpr uint32_t kMaxCapacity = 262144;
// Largest difference in frame numbers that is still blended; frames further apart yield no pairs.
constexpr uint32_t kMaxGap = 8;
constexpr double kTwoPi = 6.28318530717958647692;

// One recorded value, widened to int32 whatever its size in the guest. Address and kind say which
// value it is; key must also agree between frames for a pair to form; sequence decides which of
// several recordings of one value is the last.
struct Entry {
    uint32_t address, key, sequence;
    uint8_t kind;
    int32_t v[12]; // rotation then translation (kinds 1, 2, 7); components (3, 4, 5); one (6)
};

// One frame's recordings. The entries stay in order of tracking until prepared is set; after that
// they are sorted and unique, which the binary search in psx_motion_blend_at relies on.
struct Frame {
    std::unique_ptr<Entry[]> entries;
    uint32_t count = 0, number = 0;
    uint32_t next_sequence = 0; // not lowered when duplicates collapse: later is always larger
    int32_t open = 0, prepared = 0;
};

// Indexes into the sorted entries of the previous and the current frame.
struct Pair {
    uint32_t previous, current;
};

bool is_matrix(uint32_t kind) { return kind == PSX_MOTION_MATRIX || kind == PSX_MOTION_MATRIX_TRANSLATION; }

// Guest halfwords arrive zero-extended; the cast restores the sign, so 0xFFFF becomes -1.
int32_t sext16(uint32_t v) { return (int16_t)(uint16_t)v; }

int32_t to_i32(double v) {
    // Clamped before the conversion because casting a double outside the int32 range is undefined.
    return (int32_t)round_half_away(std::clamp(v, (double)INT32_MIN, (double)INT32_MAX));
}

// The difference is taken in double, so values at opposite ends of the int32 range do not
// overflow. A t outside 0..1 extrapolates, and the result then saturates.
int32_t lerp(int32_t a, int32_t b, double t) { return to_i32(a + ((double)b - a) * t); }

// An angle difference (4096 a turn) into -2047..2048.
int32_t wrap_angle(int32_t d) { return (int32_t)(((int64_t)d + 2047) & 4095) - 2047; }

void read_value(uint32_t kind, uint32_t address, int32_t v[12]) {
    // Kinds with fewer than twelve numbers leave the rest zero, so whole arrays can be copied and
    // a lone rotation turns into a matrix with zero translation.
    std::memset(v, 0, 12 * sizeof(int32_t));
    switch (kind) {
    case PSX_MOTION_MATRIX:
    case PSX_MOTION_MATRIX_TRANSLATION: {
        PSXMotionMatrix m;
        psx_motion_read_matrix(address, &m);
        for (int i = 0; i < 9; ++i) v[i] = m.m[i];
        for (int i = 0; i < 3; ++i) v[9 + i] = m.t[i];
        break;
    }
    case PSX_MOTION_ROTATION:
        for (uint32_t i = 0; i < 9; ++i) v[i] = sext16(psx::gl_mod_guest_seams.psx_mod_read_half(address + 2 * i));
        break;
    case PSX_MOTION_VEC32:
        for (uint32_t i = 0; i < 3; ++i) v[i] = (int32_t)psx::gl_mod_guest_seams.psx_mod_read_word(address + 4 * i);
        break;
    case PSX_MOTION_VEC16:
    case PSX_MOTION_ANGLES:
        for (uint32_t i = 0; i < 3; ++i) v[i] = sext16(psx::gl_mod_guest_seams.psx_mod_read_half(address + 2 * i));
        break;
    default: // scalar
        v[0] = (int32_t)psx::gl_mod_guest_seams.psx_mod_read_word(address);
        break;
    }
}

PSXMotionMatrix as_matrix(const int32_t v[12]) {
    PSXMotionMatrix m{};
    for (int i = 0; i < 9; ++i) m.m[i] = (int16_t)v[i];
    for (int i = 0; i < 3; ++i) m.t[i] = v[9 + i];
    return m;
}

void write_value(uint32_t kind, uint32_t address, const int32_t v[12]) {
    switch (kind) {
    case PSX_MOTION_MATRIX:
    case PSX_MOTION_MATRIX_TRANSLATION: {
        const PSXMotionMatrix m = as_matrix(v);
        // For the translation kind the guest's rotation is left untouched.
        psx_motion_write_matrix(address, &m, kind == PSX_MOTION_MATRIX);
        break;
    }
    case PSX_MOTION_ROTATION:
        for (uint32_t i = 0; i < 9; ++i)
            psx::gl_mod_guest_seams.psx_mod_write_half(address + 2 * i, (uint32_t)v[i] & 0xFFFFu);
        break;
    case PSX_MOTION_VEC32:
        for (uint32_t i = 0; i < 3; ++i) psx::gl_mod_guest_seams.psx_mod_write_word(address + 4 * i, (uint32_t)v[i]);
        break;
    case PSX_MOTION_VEC16:
    case PSX_MOTION_ANGLES:
        for (uint32_t i = 0; i < 3; ++i)
            psx::gl_mod_guest_seams.psx_mod_write_half(address + 2 * i, (uint32_t)v[i] & 0xFFFFu);
        break;
    default: psx::gl_mod_guest_seams.psx_mod_write_word(address, (uint32_t)v[0]); break;
    }
}

// The value a pair shows at t, as written back (angles already masked).
void blend_values(uint32_t kind, const int32_t a[12], const int32_t b[12], double t, int32_t out[12]) {
    // Starting from the current value means that whatever a kind does not blend, such as the
    // rotation of a translation-only matrix, stays as it is in the current frame.
    std::memcpy(out, b, 12 * sizeof(int32_t));
    switch (kind) {
    case PSX_MOTION_MATRIX:
    case PSX_MOTION_ROTATION: {
        int16_t ra[9], rb[9], ro[9];
        for (int i = 0; i < 9; ++i) ra[i] = (int16_t)a[i], rb[i] = (int16_t)b[i];
        // Limit 2 pi: only a mirrored against a normal rotation falls back to the current one.
        psx::gl::blend_rotation(ra, rb, t, kTwoPi, ro);
        for (int i = 0; i < 9; ++i) out[i] = ro[i];
        if (kind == PSX_MOTION_MATRIX)
            for (int i = 9; i < 12; ++i) out[i] = lerp(a[i], b[i], t);
        break;
    }
    case PSX_MOTION_MATRIX_TRANSLATION:
        for (int i = 9; i < 12; ++i) out[i] = lerp(a[i], b[i], t);
        break;
    case PSX_MOTION_ANGLES:
        // Goes the short way round the circle. From 4000 to 100 the raw difference -3900 wraps to
        // 196; at t = 0.5 that adds 98, and 4098 masked gives 2.
        for (int i = 0; i < 3; ++i) out[i] = (a[i] + to_i32(wrap_angle(b[i] - a[i]) * t)) & 0xFFF;
        break;
    case PSX_MOTION_VEC32:
    case PSX_MOTION_VEC16:
        for (int i = 0; i < 3; ++i) out[i] = lerp(a[i], b[i], t);
        break;
    default:
        out[0] = lerp(a[0], b[0], t);
        break;
    }
}

double distance3(const int32_t* a, const int32_t* b) {
    const double dx = (double)b[0] - a[0], dy = (double)b[1] - a[1], dz = (double)b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Decides whether the step from p to c is small enough to blend rather than a jump. The caller has
// already matched the kinds, so c.kind speaks for both.
bool plausible(const Entry& p, const Entry& c, double max_distance, double angle_limit) {
    int16_t ra[9], rb[9];
    for (int i = 0; i < 9; ++i) ra[i] = (int16_t)p.v[i], rb[i] = (int16_t)c.v[i];
    switch (c.kind) {
    case PSX_MOTION_MATRIX:
        return distance3(p.v + 9, c.v + 9) <= max_distance && psx::gl::rotation_change_plausible(ra, rb, angle_limit);
    case PSX_MOTION_ROTATION:
        return psx::gl::rotation_change_plausible(ra, rb, angle_limit);
    case PSX_MOTION_MATRIX_TRANSLATION:
        return distance3(p.v + 9, c.v + 9) <= max_distance;
    case PSX_MOTION_VEC32:
    case PSX_MOTION_VEC16:
        return distance3(p.v, c.v) <= max_distance;
    case PSX_MOTION_ANGLES: {
        // Turns radians into guest units: a limit of pi / 2 becomes 1024. The default of 2048 is
        // the largest size wrap_angle can return, so it rejects nothing.
        const double most = angle_limit > 0 ? angle_limit * 4096.0 / kTwoPi : 2048.0;
        for (int i = 0; i < 3; ++i)
            if (std::abs(wrap_angle(c.v[i] - p.v[i])) > most) return false;
        return true;
    }
    default:
        return std::fabs((double)c.v[0] - p.v[0]) <= max_distance;
    }
}

bool same_value(const Entry& a, const Entry& b) { return a.address == b.address && a.kind == b.kind; }

// Ignores the sequence, so it finds a value whenever it was tracked. It must agree with
// entry_before on address and kind, because lists sorted by that one are searched and merged with
// this one.
bool value_before(const Entry& a, const Entry& b) {
    return a.address != b.address ? a.address < b.address : a.kind < b.kind;
}

bool entry_before(const Entry& a, const Entry& b) {
    if (a.address != b.address) return a.address < b.address;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.sequence < b.sequence;
}

// Sorted by address, kind and order of tracking; each address and kind kept once, as
// tracked last.
void prepare_frame(Frame& f) {
    // A frame prepared while it was the current one is not sorted again when it serves as the
    // previous one.
    if (f.prepared) return;
    Entry* e = f.entries.get();
    std::sort(e, e + f.count, entry_before);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < f.count; ++i) {
        // Equal values are neighbours in rising sequence, so overwriting the kept one leaves the
        // last. With sequences 3 and 9 for one value, 9 survives.
        if (kept > 0 && same_value(e[kept - 1], e[i]))
            e[kept - 1] = e[i];
        else
            e[kept++] = e[i];
    }
    // The places freed by duplicates can be used by later tracking in the same frame.
    f.count = kept;
    f.prepared = 1;
}

} // namespace

struct PSXMotionSet {
    uint32_t capacity = 0;
    Frame frames[2];
    uint32_t current = 0;
    int32_t previous_valid = 0;
    // Holds capacity pairs, which suffices because each current entry joins at most one.
    std::unique_ptr<Pair[]> pairs;
    uint32_t pair_count = 0, gap = 0;

    Frame& cur() { return frames[current]; }
    Frame& prev() { return frames[current ^ 1u]; }
};

extern "C" {

uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = 2166136261u;
    for (uint32_t w : {a, b, c})
        for (int i = 0; i < 4; ++i) {
            // Bytes are taken by shifting, so the key does not depend on the host's byte order.
            h ^= (w >> (8 * i)) & 0xFFu;
            h *= 16777619u;
        }
    return h;
}

PSXMotionSet* psx_motion_set_create(uint32_t capacity) {
    if (capacity == 0 || capacity > kMaxCapacity) return nullptr;
    // The smart pointer frees what was already allocated if a later allocation fails, and nothrow
    // turns a failure into null instead of an exception crossing the C interface.
    std::unique_ptr<PSXMotionSet> set(new (std::nothrow) PSXMotionSet);
    if (!set) return nullptr;
    set->capacity = capacity;
    for (Frame& f : set->frames) {
        f.entries.reset(new (std::nothrow) Entry[capacity]);
        if (!f.entries) return nullptr;
    }
    set->pairs.reset(new (std::nothrow) Pair[capacity]);
    if (!set->pairs) return nullptr;
    return set.release();
}

void psx_motion_set_destroy(PSXMotionSet* set) { delete set; }

// Forgets both frames but keeps the memory. Tracking is refused until the next begin, and pairs
// can form again only from the second begin on, since the first finds no open frame to follow.
void psx_motion_invalidate(PSXMotionSet* set) {
    if (!set) return;
    for (Frame& f : set->frames) {
        f.open = 0;
        f.count = 0;
        f.prepared = 0;
    }
    set->previous_valid = 0;
    set->pair_count = 0;
    set->gap = 0;
}

void psx_motion_begin(PSXMotionSet* set, uint32_t frame) {
    if (!set) return;
    // Must be read before the swap, while cur() is still the frame being left.
    set->previous_valid = set->cur().open;
    set->current ^= 1u;
    Frame& f = set->cur();
    // This buffer held the frame before the previous one; its contents are given up here.
    f.count = 0;
    f.next_sequence = 0;
    f.number = frame;
    f.open = 1;
    f.prepared = 0;
    // The old pairs index buffers that have just changed roles, so they must not outlive the swap.
    set->pair_count = 0;
    set->gap = 0;
}

int psx_motion_track(PSXMotionSet* set, uint32_t kind, uint32_t address, uint32_t key) {
    if (!set || kind < PSX_MOTION_MATRIX || kind > PSX_MOTION_ROTATION) return 0;
    Frame& f = set->cur();
    // Each call takes a place, even for a value already tracked, until prepare collapses
    // duplicates. A full frame refuses further values.
    if (!f.open || f.count >= set->capacity) return 0;
    Entry& e = f.entries[f.count];
    e.address = address;
    e.key = key;
    e.sequence = f.next_sequence++;
    e.kind = (uint8_t)kind;
    read_value(kind, address, e.v);
    ++f.count;
    // The new entry lies at the end, out of order. Pairs found earlier stay usable, since older
    // entries do not move until the next prepare.
    f.prepared = 0;
    return 1;
}

void psx_motion_read_matrix(uint32_t address, PSXMotionMatrix* out) {
    if (!out) return;
    // The rotation fills bytes 0 to 17, two bytes of padding follow, and the translation words
    // start at byte 20.
    for (uint32_t i = 0; i < 9; ++i) out->m[i] = (int16_t)psx::gl_mod_guest_seams.psx_mod_read_half(address + 2 * i);
    out->pad = 0;
    for (uint32_t i = 0; i < 3; ++i)
        out->t[i] = (int32_t)psx::gl_mod_guest_seams.psx_mod_read_word(address + 20 + 4 * i);
}

void psx_motion_write_matrix(uint32_t address, const PSXMotionMatrix* matrix, int write_rotation) {
    if (!matrix) return;
    if (write_rotation)
        for (uint32_t i = 0; i < 9; ++i)
            psx::gl_mod_guest_seams.psx_mod_write_half(address + 2 * i, (uint16_t)matrix->m[i]);
    for (uint32_t i = 0; i < 3; ++i)
        psx::gl_mod_guest_seams.psx_mod_write_word(address + 20 + 4 * i, (uint32_t)matrix->t[i]);
}

// Matches the two sorted frames in a single pass and counts every current entry as paired,
// rejected or unmatched. Tracking more values afterwards calls for another prepare, which rebuilds
// the pairs from scratch.
uint32_t psx_motion_prepare(PSXMotionSet* set, const PSXMotionLimits* limits, PSXMotionStats* stats) {
    PSXMotionStats st{};
    if (!set || !set->cur().open) {
        if (stats) *stats = st;
        return 0;
    }
    Frame& cur = set->cur();
    Frame& prev = set->prev();
    prepare_frame(cur);
    set->pair_count = 0;
    set->gap = 0;
    st.entries = cur.count;
    // Unsigned subtraction survives a counter wrap: 1 after 0xFFFFFFFF gives 2. A counter that
    // steps back gives a huge gap and fails the range test, and a repeated number gives 0 and
    // fails too.
    const uint32_t gap = cur.number - prev.number;
    if (set->previous_valid && prev.open && gap >= 1 && gap <= kMaxGap) {
        set->gap = gap;
        prepare_frame(prev);
        const double per_frame = limits ? limits->max_distance : 0.0;
        // The distance allowed grows with the frames skipped: 100 per frame over a gap of 3 allows
        // 300.
        const double max_distance = per_frame > 0 ? per_frame * gap : std::numeric_limits<double>::infinity();
        const double angle_limit = limits ? limits->max_angle : 0.0;
        // Runs forward only: both lists share one order, so previous entries passed for one value
        // cannot match a later one.
        uint32_t j = 0;
        for (uint32_t i = 0; i < cur.count; ++i) {
            const Entry& c = cur.entries[i];
            while (j < prev.count && value_before(prev.entries[j], c)) ++j;
            // A different key at the same address means the place now holds something else, so the
            // two values are not blended.
            if (j == prev.count || !same_value(prev.entries[j], c) || prev.entries[j].key != c.key) {
                ++st.unmatched;
            } else if (plausible(prev.entries[j], c, max_distance, angle_limit)) {
                // Pairs are appended with rising current indexes, the order psx_motion_blend_at
                // searches by.
                set->pairs[set->pair_count++] = Pair{j, i};
            } else {
                ++st.rejected;
            }
        }
    } else {
        st.unmatched = cur.count;
    }
    st.pairs = set->pair_count;
    st.frame_gap = set->gap;
    if (stats) *stats = st;
    return set->pair_count;
}

// Blends from the recorded values, not from what guest memory holds now, so repeated calls with
// different t do not build on each other. The guest keeps the blended values afterwards.
void psx_motion_apply(PSXMotionSet* set, double t) {
    if (!set || set->pair_count == 0) return;
    const Frame& cur = set->cur();
    const Frame& prev = set->prev();
    for (uint32_t k = 0; k < set->pair_count; ++k) {
        const Entry& p = prev.entries[set->pairs[k].previous];
        const Entry& c = cur.entries[set->pairs[k].current];
        int32_t v[12];
        blend_values(c.kind, p.v, c.v, t, v);
        write_value(c.kind, c.address, v);
    }
}

int psx_motion_blend_at(PSXMotionSet* set, uint32_t kind, uint32_t address, void* out, double t) {
    if (!set || !out || !set->cur().open || kind < PSX_MOTION_MATRIX || kind > PSX_MOTION_ROTATION) return -1;
    const Frame& cur = set->cur();
    const Entry* found = nullptr;
    int32_t v[12];
    int result = 0;
    // A prepared frame allows binary search and may have pairs. Otherwise the entries are unsorted
    // and only the recorded value is returned.
    if (cur.prepared) {
        Entry probe{};
        probe.address = address;
        probe.kind = (uint8_t)kind;
        const Entry* begin = cur.entries.get();
        const Entry* end = begin + cur.count;
        const Entry* e = std::lower_bound(begin, end, probe, value_before);
        if (e == end || !same_value(*e, probe)) return -1;
        found = e;
        const uint32_t index = (uint32_t)(e - begin);
        const Pair* pbegin = set->pairs.get();
        const Pair* pend = pbegin + set->pair_count;
        const Pair* pair = std::lower_bound(pbegin, pend, index,
                                            [](const Pair& p, uint32_t i) { return p.current < i; });
        if (pair != pend && pair->current == index) {
            blend_values(kind, set->prev().entries[pair->previous].v, e->v, t, v);
            result = 1;
        }
    } else {
        // Searches from the newest entry back, so a value tracked twice answers with its last
        // recording, as it would after prepare.
        for (uint32_t i = cur.count; i-- > 0;)
            if (cur.entries[i].address == address && cur.entries[i].kind == (uint8_t)kind) {
                found = &cur.entries[i];
                break;
            }
        if (!found) return -1;
    }
    // Unblended angles come out as recorded, not masked: -100 stays -100 here, while a blend
    // ending at that angle gives 3996.
    if (!result) std::memcpy(v, found->v, sizeof v);
    if (is_matrix(kind) || kind == PSX_MOTION_ROTATION) {
        PSXMotionMatrix m = as_matrix(v);
        std::memcpy(out, &m, sizeof m);
    } else if (kind == PSX_MOTION_SCALAR) {
        std::memcpy(out, v, sizeof(int32_t));
    } else {
        // Components are handed out as int32 even for the kinds stored as halfwords in the guest,
        // so out needs twelve bytes.
        std::memcpy(out, v, 3 * sizeof(int32_t));
    }
    return result;
}

int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, PSXMotionMatrix* out, double t,
                            double angle_limit) {
    if (!a || !b || !out) return 0;
    // The result is built in a local copy, so out may be the same object as a or b.
    PSXMotionMatrix r = *b;
    if (!psx::gl::blend_rotation(a->m, b->m, t, angle_limit, r.m)) {
        *out = *b;
        return 0;
    }
    for (int i = 0; i < 3; ++i) r.t[i] = lerp(a->t[i], b->t[i], t);
    *out = r;
    return 1;
}

} // extern "C"
