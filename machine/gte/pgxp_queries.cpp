// The GPU's questions: the precise position, depth and projection of a vertex word it
// fetched, and its notes on how triangles, rectangles and NCLIP went.
#include "machine/gte/pgxp_queries.h"

#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_internal.h"

using namespace psx::pgxp;

namespace {

// The GPU reads 11-bit coordinates: a half whose bits 11-15 carry flags draws at the
// sign-extended low 11 bits, and the precise position moves with it.
int32_t to_gpu_coordinate(int32_t precise, int32_t s, uint32_t half) {
    // Shifting left by 21 and arithmetically back keeps bits 0-10 with bit 10 as the sign. A half
    // of 0x0810 reads as 16 here but as 2064 in as16, so a precise x of 2064.25 moves by -2048 to
    // 16.25.
    const int32_t low11 = (int32_t)(half << 21) >> 21;
    const int32_t as16 = (int16_t)half;
    const uint32_t top = (half >> 11) & 0x1Fu;
    // Plain sign extension has bits 11-15 all equal to bit 15. A half of 0x0400 passes as plain,
    // so its precise value stays put even though low11 is -1024.
    const bool flagged = top != ((half & 0x8000u) ? 0x1Fu : 0u);
    if (s == low11 && s != as16 && flagged) return (int32_t)((uint32_t)precise + ((uint32_t)(s - as16) << 16));
    return precise;
}

struct Vertex {
    int source = 0;
    int32_t x = 0, y = 0;
    uint16_t z = 0;
};

// counting: lookups and outcomes go to the counters (the probe form leaves them alone).
Vertex precise_vertex(uint32_t addr, uint32_t word, int32_t sx, int32_t sy, bool counting) {
    auto tally = [&](Stat s) {
        if (counting) count(s);
    };
    tally(kLookups);
    Vertex v;
    uint16_t flags = 0;
    // Checks enabled, not the live flag that the CPU hooks check, so shadows can still be read
    // while tracking is suppressed.
    const PGXPValue* m = g_pgxp.enabled && addr != 0xFFFFFFFFu ? ptr(addr & ~3u) : nullptr;
    if (m && current(*m) && (m->flags & 0x03u)) {
        // Both halves must be valid and the word unchanged since the shadow was written. A current
        // shadow with only one valid half also counts as a mismatch; a stale one counts nothing.
        if ((m->flags & 0x03u) == 0x03u && m->value == word) {
            v = {2, m->x, m->y, (m->flags & PGXP_Z_VALID) ? m->z : (uint16_t)0};
            flags = m->flags;
        } else {
            tally(kValueMismatch);
        }
    }
    // The fallback is keyed by the word alone, so it gives no depth, and flags stays 0 for
    // pgxp_accept.
    if (!v.source && g_pgxp.position_fallback) {
        int32_t cx = 0, cy = 0;
        const int hit = counting ? gte_geometry_correction_lookup(word, &cx, &cy)
                                 : gte_geometry_correction_lookup_probe(word, &cx, &cy);
        if (hit) v = {1, cx, cy, 0};
    }
    const Vertex integer{0, (int32_t)((uint32_t)sx << 16), (int32_t)((uint32_t)sy << 16), 0};
    if (!v.source) {
        tally(kNative);
        return integer;
    }
    // Has to precede pgxp_accept, which is given the drawn sx and sy.
    v.x = to_gpu_coordinate(v.x, sx, word & 0xFFFFu);
    v.y = to_gpu_coordinate(v.y, sy, word >> 16);
    switch (pgxp_accept(v.x, v.y, sx, sy, word, flags)) {
        case 0:
            tally(v.source == 2 ? kDataflowHit : kFallbackHit);
            if (v.z) tally(kWValid);
            return v;
        case 1:
            tally(kTruncReject);
            tally(kNative);
            return integer;
        // This rejection keeps the depth beside the integer position, while case 1 drops both.
        default: {
            tally(kToleranceReject);
            tally(kNative);
            if (v.z) tally(kDepthOnly);
            Vertex r = integer;
            r.z = v.z;
            return r;
        }
    }
}

} // namespace

extern "C" {

int pgxp_get_precise_vertex(uint32_t addr, uint32_t word, int32_t x, int32_t y, int32_t* precise_x, int32_t* precise_y,
                            uint16_t* depth) {
    // A return of 0 does not mean the depth is 0: a tolerance reject reports source 0 with the
    // shadow's depth. The position is filled in even then, so x = 5 gives 0x50000.
    const Vertex v = precise_vertex(addr, word, x, y, true);
    if (precise_x) *precise_x = v.x;
    if (precise_y) *precise_y = v.y;
    if (depth) *depth = v.z;
    return v.source;
}

int pgxp_probe_precise_vertex(uint32_t addr, uint32_t word, int32_t x, int32_t y) {
    return precise_vertex(addr, word, x, y, false).source;
}

float pgxp_get_unclamped_depth(uint32_t addr, uint32_t word) {
    if (!g_pgxp_active || !g_pgxp.preserve_projection) return 0.0f;
    const PGXPValue* m = ptr(addr & ~3u);
    // 0.0f stands for "no depth"; a shadow whose word has changed since must not answer.
    if (!m || !current(*m) || m->value != word) return 0.0f;
    if ((m->flags & (PGXP_Z_VALID | PGXP_UNCLAMPED)) != (PGXP_Z_VALID | PGXP_UNCLAMPED)) return 0.0f;
    return m->projection[2];
}

int pgxp_load_projection(uint32_t addr, uint32_t word, float out[4]) {
    if (!g_pgxp.enabled || !g_pgxp.projection_tracking) return 0;
    const PGXPValue* m = ptr(addr & ~3u);
    if (!m || !current(*m) || m->value != word || (m->flags & 0x0Bu) != 0x0Bu) return 0;
    // With a null out the call only tells whether a projection exists; on failure out is left
    // untouched.
    if (out)
        for (int i = 0; i < 4; ++i) out[i] = m->projection[i];
    return 1;
}

void pgxp_note_triangle(int precise_vertices) {
    count(precise_vertices >= 3 ? kTriPrecise : precise_vertices > 0 ? kTriMixed : kTriNative);
}

void pgxp_note_triangle_detail(const PgxpTriangleDetail* detail) {
    if (!detail) return;
    const uint64_t seq = g_pgxp.tri_seq++;
    // The mask works as a modulo because the ring size is a power of two: record 65536 overwrites
    // slot 0.
    PgxpTriangleRecord& r = g_tri_ring[seq & (kTriRingSize - 1)];
    // Cleared first, since found_mask and word_indices are built up with OR below.
    r = {};
    r.sequence = seq;
    r.frame = detail->frame;
    r.packet = detail->packet;
    r.checkpoint_open = g_pgxp.ck.depth > 0 ? 1 : 0;
    r.command = detail->command;
    for (int i = 0; i < 3; ++i) {
        const PgxpTriangleVertex& v = detail->v[i];
        r.v[i] = {v.word, v.precise_x, v.precise_y, v.x, v.y};
        r.depth[i] = v.depth;
        if (v.found) r.found_mask |= (uint8_t)(1u << i);
        // Four bits per vertex, the first lowest: word indexes 1, 2, 3 pack to 0x321.
        r.word_indices |= (uint16_t)((v.word_index & 0xFu) << (4 * i));
    }
}

void pgxp_note_rect_bypass(int as_triangles) { count(as_triangles ? kRectBypass : kRectPartial); }

void pgxp_note_nclip(int disagreed, int corrected) {
    if (disagreed) count(kNclipDisagree);
    if (corrected) count(kNclipCorrected);
}

} // extern "C"
