// The 22 commands, bit-exact with the console's GTE: 44-bit accumulators checked
// per addition, saturation into IR/colour/screen registers, and the UNR divider.
#include <array>
#include <cmath>

#include "machine/gte/gte.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"

namespace VAVAdadiz::GTE {

namespace {

// Limits of a signed 44-bit accumulator: the largest value is 2^43 - 1 and the smallest is -2^43.
constexpr int64_t kMax44 = (int64_t(1) << 43) - 1;
constexpr int64_t kMin44 = -(int64_t(1) << 43);

// Decodes the two option bits that the arithmetic commands share. Bit 19 picks a right shift of
// 12, which drops the fraction of 1.3.12 products, or no shift; bit 10 raises the lower IR bound
// from -0x8000 to 0.
struct Cmd {
    int shift;  // 12 with sf
    int32_t lo; // IR lower bound: 0 with lm
    explicit Cmd(uint32_t command) : shift((command >> 19) & 1u ? 12 : 0), lo((command >> 10) & 1u ? 0 : -0x8000) {}
};

// Only records overflow, leaving the value alone. Components 1, 2 and 3 raise bits 30, 29, 28 when
// too large and bits 27, 26, 25 when too small.
inline void check44(GTEState* s, int k, int64_t v) {
    if (v > kMax44)
        s->flag |= 1u << (31 - k);
    else if (v < kMin44)
        s->flag |= 1u << (28 - k);
}

// Moves bit 43 up to the sign bit and back, so a sum past the limit wraps: 2^43 becomes -2^43. The
// left shift is done unsigned to avoid signed overflow.
inline int64_t wrap44(int64_t v) { return (int64_t)((uint64_t)v << 20) >> 20; }

// Checked partial sum: the hardware accumulator keeps only 44 bits between terms.
inline int64_t acc(GTEState* s, int k, int64_t v) {
    check44(s, k, v);
    return wrap44(v);
}

// Clamps to lo..0x7FFF and flags bit 24, 23 or 22 for k = 1, 2 or 3. With lo = 0 a negative result
// is therefore flagged as well as zeroed.
inline int16_t sat_ir(GTEState* s, int k, int32_t r, int32_t lo) {
    if (r < lo) {
        s->flag |= 1u << (25 - k);
        return (int16_t)lo;
    }
    if (r > 0x7FFF) {
        s->flag |= 1u << (25 - k);
        return 0x7FFF;
    }
    return (int16_t)r;
}

// MAC0 has its own 32-bit range check, with bit 16 for too large and bit 15 for too small. Pass
// the full-width value, since a truncated one can never fail.
inline void check_mac0(GTEState* s, int64_t v) {
    if (v > INT32_MAX)
        s->flag |= 1u << 16;
    else if (v < INT32_MIN)
        s->flag |= 1u << 15;
}

// Final step of a sum. The IR clamp looks at MAC after truncation to 32 bits, not at the wide sum:
// unshifted, 0x100000000 leaves MAC = 0 and IR = 0 with no saturation flag.
inline void gte_store_mac_ir(GTEState* s, int k, int64_t sum, const Cmd& c) {
    s->mac[k] = (int32_t)(acc(s, k, sum) >> c.shift);
    s->ir[k] = sat_ir(s, k, s->mac[k], c.lo);
}

// Sets bit 31 as the summary of the error bits in kFlagErrorMask. It has to run after the last
// step that can raise a flag. Bits outside the mask, such as 22 (IR3) and 12 (IR0), do not set it.
inline void finish(GTEState* s) {
    if (s->flag & kFlagErrorMask) s->flag |= 0x80000000u;
}

// Here k is 1 for the lowest byte, matching the numbering of MAC1..MAC3 and IR1..IR3.
inline uint32_t colour_byte(uint32_t word, int k) { return (word >> (8 * (k - 1))) & 0xFFu; }

// Turns MAC1..MAC3 into a colour and pushes it on the three-entry queue, oldest in rgb[0]. MAC
// holds colour times 16, so 0x800 gives 0x80; results outside 0..255 clamp and raise bits 21, 20
// or 19. The top byte is carried over from RGBC.
void colour_push(GTEState* s) {
    uint32_t out = s->rgbc & 0xFF000000u;
    for (int k = 1; k <= 3; ++k) {
        int32_t c = s->mac[k] >> 4;
        if (c < 0 || c > 255) {
            s->flag |= 1u << (22 - k);
            c = c < 0 ? 0 : 255;
        }
        out |= (uint32_t)c << (8 * (k - 1));
    }
    s->rgb[0] = s->rgb[1];
    s->rgb[1] = s->rgb[2];
    s->rgb[2] = out;
}

// Light matrix times a vertex normal, leaving the result in IR1..IR3 for light_color. Three 16-bit
// products add up to far less than 2^43, so one check on the total is enough.
void light_transform(GTEState* s, const int16_t* v, const Cmd& c) {
    for (int k = 1; k <= 3; ++k) {
        const int16_t* m = &s->llm[3 * (k - 1)];
        gte_store_mac_ir(s, k, (int64_t)m[0] * v[0] + (int64_t)m[1] * v[1] + (int64_t)m[2] * v[2], c);
    }
}

void light_color(GTEState* s, const Cmd& c) {
    // Copies are needed because the loop stores a new IR per row while later rows still use the
    // old vector.
    const int64_t ir1 = s->ir[1], ir2 = s->ir[2], ir3 = s->ir[3];
    for (int k = 1; k <= 3; ++k) {
        const int16_t* m = &s->lcm[3 * (k - 1)];
        // The background colour is scaled by 0x1000 to line up with the matrix products, where
        // 0x1000 is 1.0. Each partial sum is checked and wrapped in this order, so an overflow
        // halfway is flagged even if a later term would cancel it.
        int64_t sum = acc(s, k, (int64_t)s->bk[k - 1] * 0x1000 + m[0] * ir1);
        sum = acc(s, k, sum + m[1] * ir2);
        gte_store_mac_ir(s, k, sum + m[2] * ir3, c);
    }
}

// Multiplies RGBC by the light intensity in IR. With the shift on, byte 0x80 and IR 0x1000 (1.0)
// give 128 * 4096 * 16 >> 12 = 2048, which colour_push turns back into 128.
void color_output(GTEState* s, const Cmd& c) {
    for (int k = 1; k <= 3; ++k) {
        s->mac[k] = (int32_t)(((int64_t)colour_byte(s->rgbc, k) * s->ir[k] * 16) >> c.shift);
        s->ir[k] = sat_ir(s, k, s->mac[k], c.lo);
    }
    colour_push(s);
}

// Interpolates from base towards the far colour by IR0.
void depth_cue_from_mac(GTEState* s, const int64_t base[4], const Cmd& c) {
    for (int k = 1; k <= 3; ++k) {
        int64_t t = acc(s, k, (int64_t)s->fc[k - 1] * 0x1000 - base[k]);
        // The distance may be negative when the far colour is darker, so this clamp uses -0x8000
        // whatever the lm bit says; lm applies only to the final result below.
        s->ir[k] = sat_ir(s, k, (int32_t)(t >> c.shift), -0x8000);
    }
    for (int k = 1; k <= 3; ++k) gte_store_mac_ir(s, k, base[k] + (int64_t)s->ir[0] * s->ir[k], c);
}

void dpcl_stage(GTEState* s, const Cmd& c) {
    int64_t base[4] = {};
    // Takes the lit colour from IR before depth_cue_from_mac reuses those registers. The product
    // stays unshifted, at the same scale as the far colour times 0x1000.
    for (int k = 1; k <= 3; ++k) base[k] = (int64_t)colour_byte(s->rgbc, k) * s->ir[k] * 16;
    depth_cue_from_mac(s, base, c);
    colour_push(s);
}

void gte_ncds_internal(GTEState* s, const int16_t* v, const Cmd& c) {
    light_transform(s, v, c);
    light_color(s, c);
    dpcl_stage(s, c);
}

void gte_ncs_internal(GTEState* s, const int16_t* v, const Cmd& c) {
    light_transform(s, v, c);
    light_color(s, c);
    colour_push(s);
}

void gte_nccs_internal(GTEState* s, const int16_t* v, const Cmd& c) {
    light_transform(s, v, c);
    light_color(s, c);
    color_output(s, c);
}

// Builds the first guesses for the reciprocal at compile time. Entry 0 is 0x400 + 1 halved, minus
// 0x101, which is 0xFF; entry 256 works out as -1 and is clamped to 0.
constexpr std::array<uint8_t, 257> make_unr_table() {
    std::array<uint8_t, 257> t{};
    for (int i = 0; i < 257; ++i) {
        int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
        t[i] = (uint8_t)(v > 0 ? v : 0);
    }
    return t;
}
constexpr std::array<uint8_t, 257> kUnrTable = make_unr_table();

// Limits a 16.16 screen coordinate to -2^28..2^28 - 1, so that it fits the 32-bit arguments of the
// PGXP calls.
inline int32_t clamp28(int64_t p) { return (int32_t)(p < -0x10000000 ? -0x10000000 : p > 0xFFFFFFF ? 0xFFFFFFF : p); }

inline int64_t round_away(double v) { return (int64_t)std::llround(v); }

// Projects one vertex: transform, depth, division, screen position, then the precise shadows. RTPT
// runs it three times against the same queues and FLAG, so it neither clears FLAG nor calls
// finish. Only the call with last set updates MAC0 and IR0.
void gte_rtps_internal(GTEState* s, const int16_t* v, bool last, uint32_t command) {
    const Cmd c(command);
    const bool sf = c.shift == 12, lm = c.lo == 0;
    const bool replay = gte_replay_side_effects_active();
    const psx::gte::PoseUse use = psx::gte::pose_use();

    // 1-2. Accumulate (the render view offsets TR unless a pose replaces the sums).
    int64_t sum[4] = {};
    for (int k = 1; k <= 3; ++k) {
        const int16_t* m = &s->rt[3 * (k - 1)];
        const int64_t t = (int64_t)s->tr[k - 1] + psx::gte::view_offset(use, k - 1);
        int64_t a = acc(s, k, t * 0x1000 + (int64_t)m[0] * v[0]);
        a = acc(s, k, a + (int64_t)m[1] * v[1]);
        // The last term is added without a check, because transform_sums may still replace the
        // totals; the check follows in the next loop.
        sum[k] = a + (int64_t)m[2] * v[2];
    }
    if (use.pose_active || use.double_transform) psx::gte::transform_sums(use, sum);
    for (int k = 1; k <= 3; ++k) {
        check44(s, k, sum[k]);
        s->mac[k] = (int32_t)(sum[k] >> c.shift);
    }
    s->ir[1] = sat_ir(s, 1, s->mac[1], c.lo);
    s->ir[2] = sat_ir(s, 2, s->mac[2], c.lo);
    // IR3's flag follows the depth, not the clamp actually applied.
    const int64_t depth = sum[3] >> 12;
    if (depth < -0x8000 || depth > 0x7FFF) s->flag |= 1u << 22;
    s->ir[3] = (int16_t)(s->mac[3] < c.lo ? c.lo : s->mac[3] > 0x7FFF ? 0x7FFF : s->mac[3]);

    int32_t z = (int32_t)depth;
    // SZ3 is unsigned 16-bit, so a vertex behind the viewer gets depth 0, which then makes the
    // divider report overflow.
    if (z < 0 || z > 0xFFFF) {
        s->flag |= 1u << 18;
        z = z < 0 ? 0 : 0xFFFF;
    }
    // Oldest entry first; any other order would copy a value that was already replaced.
    s->sz[0] = s->sz[1];
    s->sz[1] = s->sz[2];
    s->sz[2] = s->sz[3];
    s->sz[3] = (uint16_t)z;

    // 6-7. The projection plane, scaled for the field of view.
    const uint32_t h = psx::gte::effective_h(s->h);
    bool overflow = false;
    // The quotient is needed even when the pose projects by itself below, since the divide flag
    // and the depth cue in MAC0 come from it.
    const uint32_t q = gte_unr_divide(h, s->sz[3], &overflow);
    if (overflow) s->flag |= 1u << 17;

    // 8-10. Screen position; the precision layer may widen or narrow X, or project itself.
    int64_t x = (int64_t)s->ir[1] * q;
    int64_t y = (int64_t)s->ir[2] * q;
    bool aspect_applied = false;
    const psx::gte::Ratio ratio = psx::gte::scale_x(&x, s->sz[3], s->h, s->ofx, s->ofy, replay, &aspect_applied);
    const GteRenderPose& pose = psx::gte::render_pose();
    bool projective = false;
    // The pose path divides by SZ3 directly instead of using the approximate quotient, hence the
    // test for zero. Its focal lengths stand in for H, rescaled by h / reference_h when a
    // reference is given.
    if (use.projective && s->sz[3] != 0) {
        int64_t qx = (int64_t)s->ir[1] * pose.focal_x / s->sz[3];
        int64_t qy = (int64_t)s->ir[2] * pose.focal_y / s->sz[3];
        if (pose.reference_h) {
            qx = qx * h / pose.reference_h;
            qy = qy * h / pose.reference_h;
        }
        x = (int64_t)s->ofx + pose.offset_x + qx;
        y = (int64_t)s->ofy + pose.offset_y + qy;
        projective = true;
    } else {
        x += s->ofx;
        y += s->ofy;
    }
    const double hs = pose.reference_h ? (double)h / pose.reference_h : 1.0;
    // Projects again from the unclamped sums in floating point, overriding either branch above. A
    // sum above 0xFFF means a depth of at least 1.0, so the divisor is never zero or negative.
    if (!lm && sf && sum[3] > 0xFFF && use.projective && use.renderer_projective) {
        x = (int64_t)s->ofx + pose.offset_x + round_away(hs * (double)sum[1] * pose.focal_x / (double)sum[3]);
        y = (int64_t)s->ofy + pose.offset_y + round_away(hs * (double)sum[2] * pose.focal_y / (double)sum[3]);
    }

    // Runs after the position is final, so FLAG describes the coordinates really used, including
    // any pose or widescreen change.
    check_mac0(s, x);
    check_mac0(s, y);
    int64_t sx = x >> 16, sy = y >> 16;
    // Screen registers hold -1024..1023. The clamped sx and sy go into SXY, while x and y keep
    // their fraction and full range for the precision code below.
    if (sx < -0x400 || sx > 0x3FF) {
        s->flag |= 1u << 14;
        sx = sx < -0x400 ? -0x400 : 0x3FF;
    }
    if (sy < -0x400 || sy > 0x3FF) {
        s->flag |= 1u << 13;
        sy = sy < -0x400 ? -0x400 : 0x3FF;
    }
    s->sxy[0] = s->sxy[1];
    s->sxy[1] = s->sxy[2];
    // Entry 3 mirrors the newest entry 2, so both must be written together.
    s->sxy[2] = s->sxy[3] = ((uint32_t)sx & 0xFFFFu) | (uint32_t)sy << 16;
    if (psx::g_gte_hooks.ws_note_sxy) psx::g_gte_hooks.ws_note_sxy((int16_t)sx, (int16_t)sy);

    // 15. PGXP's precise vertex, the projection records and the correction table.
    if (!replay && g_pgxp_active) {
        const int32_t px = clamp28(x), py = clamp28(y);
        const uint32_t word = s->sxy[2];
        if (projective) {
            pgxp_gte_push_sxy(px, py, s->sz[3], word);
        } else if (pgxp_preserve_projection()) {
            int32_t fx = 0, fy = 0;
            const int r = pgxp_project_precise(sum[1], sum[2], sum[3], c.shift, s->ir[1], s->ir[2], s->sz[3], h, s->ofx,
                                               s->ofy, ratio.num, ratio.den, &fx, &fy);
            // A result of 2 is stored directly and marked as unclamped with its depth; a result of
            // 1 must also pass pgxp_ppp_accept against the packed word. Anything else falls back
            // to the ordinary coordinates.
            if (r == 2) {
                pgxp_gte_push_sxy(fx, fy, s->sz[3], word);
                pgxp_gte_mark_unclamped((float)(sum[3] >> 12));
            } else if (r == 1 && pgxp_ppp_accept(fx, fy, word)) {
                pgxp_gte_push_sxy(fx, fy, s->sz[3], word);
            } else {
                pgxp_gte_push_sxy(px, py, s->sz[3], word);
            }
            if (!lm && sf && pgxp_projection_tracking()) {
                const double zz = (double)(sum[3] >> 12);
                const double r = psx::gte::projection_x_ratio(aspect_applied, s->sz[3]);
                // Homogeneous screen coordinates: dividing X and Y by zz gives h * MAC / z plus
                // the screen offset in pixels.
                pgxp_gte_set_projection((float)((double)h * s->mac[1] * r + s->ofx / 65536.0 * zz),
                                        (float)((double)h * s->mac[2] + s->ofy / 65536.0 * zz), (float)zz,
                                        (float)(h / 2.0));
            }
        } else {
            pgxp_gte_push_sxy(px, py, s->sz[3], word);
        }
    }
    if (!replay) {
        psx::gte::correction_store(s->sxy[2], x, y);
        if (use.projective && use.renderer_projective && !lm && sf && pgxp_projection_tracking()) {
            // Removes the 12 fraction bits in floating point, so the depth keeps the part that SZ3
            // drops.
            const double s1 = sum[1] / 4096.0, s2 = sum[2] / 4096.0, s3 = sum[3] / 4096.0;
            pgxp_gte_set_projection((float)(s1 * hs * pose.focal_x / 65536.0 + s3 * (s->ofx + pose.offset_x) / 65536.0),
                                    (float)(s2 * hs * pose.focal_y / 65536.0 + s3 * (s->ofy + pose.offset_y) / 65536.0),
                                    (float)s3, 1.0f);
        }
    }

    if (last) {
        // DQA times the quotient can pass 32 bits, so the sum is kept in 64 and checked before
        // MAC0 is truncated.
        const int64_t m0 = (int64_t)s->dqa * q + s->dqb;
        check_mac0(s, m0);
        s->mac[0] = (int32_t)m0;
        // The console clamps IR0 from the full-width sum, not from the truncated MAC0.
        int64_t ir0 = m0 >> 12;
        if (ir0 < 0 || ir0 > 0x1000) {
            s->flag |= 1u << 12;
            ir0 = ir0 < 0 ? 0 : 0x1000;
        }
        s->ir[0] = (int16_t)ir0;
    }
}

// Scales a sum of depths into an ordering-table index. With a factor of 0x555 (about a third of
// 0x1000) and three depths of 300, 1365 * 900 >> 12 gives 299, because the shift rounds down.
void avsz(GTEState* s, int16_t zsf, uint32_t zsum) {
    const int64_t p = (int64_t)zsf * zsum;
    check_mac0(s, p);
    s->mac[0] = (int32_t)p;
    int64_t otz = p >> 12;
    if (otz < 0 || otz > 0xFFFF) {
        s->flag |= 1u << 18;
        otz = otz < 0 ? 0 : 0xFFFF;
    }
    s->otz = (uint16_t)otz;
}

} // namespace

uint32_t gte_unr_divide(uint32_t h, uint32_t sz3, bool* overflow) {
    // With sz3 = 0 this test holds for any h, so a zero divisor never reaches the leading-zero
    // count, which is undefined for 0.
    if (h >= sz3 * 2) {
        *overflow = true;
        return 0x1FFFF;
    }
    *overflow = false;
    // Shifts the divisor up until bit 15 is set; the numerator gets the same shift, so the ratio
    // is unchanged.
    const int z = __builtin_clz(sz3) - 16; // sz3 is non-zero here
    const int64_t n = (int64_t)h << z;
    int64_t d = (int64_t)(sz3 << z);
    // The normalised divisor is 0x8000..0xFFFF, which maps to indices 0..256 and explains the 257
    // entries.
    const int64_t u = kUnrTable[(d - 0x7FC0) >> 7] + 0x101;
    // One Newton-Raphson step refines the table's guess. For h = 256 and sz3 = 512: d = 0x8000, u
    // = 0x200, d becomes 0x10000 and then 0x20000, and the quotient is 0x8000, or 0.5 in 16.16.
    // The rounding constants decide the low bits, so exact results depend on them.
    d = ((0x80 - d * u) >> 8) + 0x20000;
    d = (0x80 + d * u) >> 8;
    const int64_t q = (n * d + 0x8000) >> 16;
    return (uint32_t)(q > 0x1FFFF ? 0x1FFFF : q);
}

void gte_rtps(GTEState* s, uint32_t command) {
    s->flag = 0;
    gte_rtps_internal(s, s->v[0], true, command);
    finish(s);
}

void gte_rtpt(GTEState* s, uint32_t command) {
    s->flag = 0;
    // Each call shifts the screen and depth queues by one, so V0..V2 end up oldest to newest.
    // Flags from the three vertices accumulate.
    gte_rtps_internal(s, s->v[0], false, command);
    gte_rtps_internal(s, s->v[1], false, command);
    gte_rtps_internal(s, s->v[2], true, command);
    finish(s);
}

void gte_nclip(GTEState* s, uint32_t) {
    s->flag = 0;
    // X is the low half and Y the high half of a screen word, both signed.
    const int64_t x0 = (int16_t)s->sxy[0], y0 = (int16_t)(s->sxy[0] >> 16);
    const int64_t x1 = (int16_t)s->sxy[1], y1 = (int16_t)(s->sxy[1] >> 16);
    const int64_t x2 = (int16_t)s->sxy[2], y2 = (int16_t)(s->sxy[2] >> 16);
    // Twice the signed area of the screen triangle; its sign gives the winding. (0,0), (10,0),
    // (0,10) gives 100, and swapping two vertices gives -100.
    const int64_t v = x0 * y1 + x1 * y2 + x2 * y0 - x0 * y2 - x1 * y0 - x2 * y1;
    check_mac0(s, v);
    const psx::gte::NclipInput in{{s->sxy[0], s->sxy[1], s->sxy[2]}, {s->sz[1], s->sz[2], s->sz[3]}, s->h, v};
    // The flags come from the integer area above, whereas the stored value is whatever
    // nclip_extend returns for it.
    s->mac[0] = (int32_t)psx::gte::nclip_extend(in);
    finish(s);
}

void gte_op(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    // Cross product of the rotation matrix diagonal, used as a vector, with IR. The inputs are
    // read up front because the loop replaces IR.
    const int64_t d1 = s->rt[0], d2 = s->rt[4], d3 = s->rt[8];
    const int64_t i1 = s->ir[1], i2 = s->ir[2], i3 = s->ir[3];
    const int64_t m[4] = {0, i3 * d2 - i2 * d3, i1 * d3 - i3 * d1, i2 * d1 - i1 * d2};
    for (int k = 1; k <= 3; ++k) {
        s->mac[k] = (int32_t)(m[k] >> c.shift);
        s->ir[k] = sat_ir(s, k, s->mac[k], c.lo);
    }
    finish(s);
}

void gte_sqr(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    for (int k = 1; k <= 3; ++k) {
        // The square is never negative, so only the upper IR bound can be hit.
        s->mac[k] = (int32_t)(((int64_t)s->ir[k] * s->ir[k]) >> c.shift);
        s->ir[k] = sat_ir(s, k, s->mac[k], c.lo);
    }
    finish(s);
}

void gte_mvmva(GTEState* s, uint32_t command) {
    const Cmd c(command);
    const uint32_t mx = (command >> 17) & 3u, vi = (command >> 15) & 3u, cv = (command >> 13) & 3u;
    s->flag = 0;

    int32_t m[9];
    // Matrix selector 3 names no real matrix; the multiplier then sees this mix of RGBC, IR0 and
    // rotation entries, which is reproduced term by term.
    if (mx == 3) {
        const int32_t r = (int32_t)(s->rgbc & 0xFFu) << 4;
        const int32_t rest[9] = {-r, r, s->ir[0], s->rt[2], s->rt[2], s->rt[2], s->rt[4], s->rt[4], s->rt[4]};
        for (int i = 0; i < 9; ++i) m[i] = rest[i];
    } else {
        const int16_t* src = mx == 0 ? s->rt : mx == 1 ? s->llm : s->lcm;
        for (int i = 0; i < 9; ++i) m[i] = src[i];
    }
    int32_t v[3];
    if (vi == 3) {
        // IR is copied first, since each row's result overwrites one of its components.
        for (int i = 0; i < 3; ++i) v[i] = s->ir[i + 1];
    } else {
        for (int i = 0; i < 3; ++i) v[i] = s->v[vi][i];
    }
    int64_t t[3] = {};
    if (cv != 3) {
        const int32_t* src = cv == 0 ? s->tr : cv == 1 ? s->bk : s->fc;
        for (int i = 0; i < 3; ++i) t[i] = (int64_t)src[i] * 0x1000;
    }

    for (int k = 1; k <= 3; ++k) {
        const int32_t* row = &m[3 * (k - 1)];
        if (cv == 2) {
            // The far-colour path loses its first column but still flags from it.
            const int64_t first = acc(s, k, t[k - 1] + (int64_t)row[0] * v[0]);
            const int64_t shifted = first >> c.shift;
            if (shifted < -0x8000 || shifted > 0x7FFF) s->flag |= 1u << (25 - k);
            int64_t sum = acc(s, k, (int64_t)row[1] * v[1]);
            gte_store_mac_ir(s, k, sum + (int64_t)row[2] * v[2], c);
        } else {
            int64_t sum = acc(s, k, t[k - 1] + (int64_t)row[0] * v[0]);
            sum = acc(s, k, sum + (int64_t)row[1] * v[1]);
            gte_store_mac_ir(s, k, sum + (int64_t)row[2] * v[2], c);
        }
    }
    finish(s);

    // The record is taken after finish so that its flag includes bit 31. It holds the operands as
    // actually used, and a replay leaves it out.
    if (!gte_replay_side_effects_active()) {
        PGXPMvmvaRecord rec;
        rec.mx = mx;
        rec.v = vi;
        rec.cv = cv;
        rec.shift = (uint32_t)c.shift;
        for (int i = 0; i < 9; ++i) rec.matrix[i] = m[i];
        for (int i = 0; i < 3; ++i) {
            rec.vector[i] = v[i];
            rec.translation[i] = t[i];
            rec.mac[i] = s->mac[i + 1];
            rec.ir[i] = s->ir[i + 1];
        }
        rec.flag = s->flag;
        pgxp_gte_mvmva(&rec);
    }
}

void gte_dpcs(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    int64_t base[4] = {};
    // Shifting the byte by 16 equals colour * 16 * 0x1000, the scale of the far colour term it is
    // blended with.
    for (int k = 1; k <= 3; ++k) base[k] = (int64_t)colour_byte(s->rgbc, k) << 16;
    depth_cue_from_mac(s, base, c);
    colour_push(s);
    finish(s);
}

void gte_dpct(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    for (int pass = 0; pass < 3; ++pass) {
        int64_t base[4] = {};
        // Each pass reads the oldest queue entry and pushes its result at the other end, so three
        // passes replace the three colours in their original order.
        for (int k = 1; k <= 3; ++k) base[k] = (int64_t)colour_byte(s->rgb[0], k) << 16;
        depth_cue_from_mac(s, base, c);
        colour_push(s);
    }
    finish(s);
}

void gte_dpcl(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    dpcl_stage(s, c);
    finish(s);
}

void gte_intpl(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    int64_t base[4] = {};
    // Interpolates the IR vector itself, so it must be saved in base before IR is reused.
    for (int k = 1; k <= 3; ++k) base[k] = (int64_t)s->ir[k] * 0x1000;
    depth_cue_from_mac(s, base, c);
    colour_push(s);
    finish(s);
}

void gte_cdp(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    // Starts from a light vector already in IR, skipping the light matrix step.
    light_color(s, c);
    dpcl_stage(s, c);
    finish(s);
}

namespace {
// The normal-color commands: one vertex (V0) or three (V0..V2) through the same step.
template <void (*Step)(GTEState*, const int16_t*, const Cmd&)>
void normal_color(GTEState* s, uint32_t command, int vertices) {
    const Cmd c(command);
    s->flag = 0;
    for (int i = 0; i < vertices; ++i) Step(s, s->v[i], c);
    finish(s);
}
} // namespace

void gte_cc(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    light_color(s, c);
    color_output(s, c);
    finish(s);
}

void gte_ncds(GTEState* s, uint32_t command) { normal_color<gte_ncds_internal>(s, command, 1); }
void gte_ncdt(GTEState* s, uint32_t command) { normal_color<gte_ncds_internal>(s, command, 3); }
void gte_ncs(GTEState* s, uint32_t command) { normal_color<gte_ncs_internal>(s, command, 1); }
void gte_nct(GTEState* s, uint32_t command) { normal_color<gte_ncs_internal>(s, command, 3); }
void gte_nccs(GTEState* s, uint32_t command) { normal_color<gte_nccs_internal>(s, command, 1); }
void gte_ncct(GTEState* s, uint32_t command) { normal_color<gte_nccs_internal>(s, command, 3); }

void gte_avsz3(GTEState* s, uint32_t) {
    s->flag = 0;
    // Uses the three newest depths, the ones an RTPT has just queued; sz[0] belongs to the vertex
    // before them.
    avsz(s, s->zsf3, (uint32_t)s->sz[1] + s->sz[2] + s->sz[3]);
    finish(s);
}

void gte_avsz4(GTEState* s, uint32_t) {
    s->flag = 0;
    avsz(s, s->zsf4, (uint32_t)s->sz[0] + s->sz[1] + s->sz[2] + s->sz[3]);
    finish(s);
}

void gte_gpf(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    for (int k = 1; k <= 3; ++k) {
        s->mac[k] = (int32_t)(((int64_t)s->ir[0] * s->ir[k]) >> c.shift);
        s->ir[k] = sat_ir(s, k, s->mac[k], c.lo);
    }
    colour_push(s);
    finish(s);
}

void gte_gpl(GTEState* s, uint32_t command) {
    const Cmd c(command);
    s->flag = 0;
    for (int k = 1; k <= 3; ++k) {
        // MAC is widened before the shift so that its high bits survive. With the shift on, MAC
        // 100, IR0 0x800 and IR 200 give (409600 + 409600) >> 12 = 200.
        const int64_t sum = ((int64_t)s->mac[k] << c.shift) + (int64_t)s->ir[0] * s->ir[k];
        s->mac[k] = (int32_t)(sum >> c.shift);
        s->ir[k] = sat_ir(s, k, s->mac[k], c.lo);
    }
    colour_push(s);
    finish(s);
}

// Selects by the low six bits; the remaining bits go to the command as options. An unknown number
// returns false with the state untouched, FLAG included.
bool gte_dispatch(GTEState* s, uint32_t command) {
    switch (command & 0x3Fu) {
        case 0x01: gte_rtps(s, command); return true;
        case 0x06: gte_nclip(s, command); return true;
        case 0x0C: gte_op(s, command); return true;
        case 0x10: gte_dpcs(s, command); return true;
        case 0x11: gte_intpl(s, command); return true;
        case 0x12: gte_mvmva(s, command); return true;
        case 0x13: gte_ncds(s, command); return true;
        case 0x14: gte_cdp(s, command); return true;
        case 0x16: gte_ncdt(s, command); return true;
        case 0x1B: gte_nccs(s, command); return true;
        case 0x1C: gte_cc(s, command); return true;
        case 0x1E: gte_ncs(s, command); return true;
        case 0x20: gte_nct(s, command); return true;
        case 0x28: gte_sqr(s, command); return true;
        case 0x29: gte_dpcl(s, command); return true;
        case 0x2A: gte_dpct(s, command); return true;
        case 0x2D: gte_avsz3(s, command); return true;
        case 0x2E: gte_avsz4(s, command); return true;
        case 0x30: gte_rtpt(s, command); return true;
        case 0x3D: gte_gpf(s, command); return true;
        case 0x3E: gte_gpl(s, command); return true;
        case 0x3F: gte_ncct(s, command); return true;
        default: return false;
    }
}

} // namespace VAVAdadiz::GTE
