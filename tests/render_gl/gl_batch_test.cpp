// Which textured primitives share a batch, and which texels each may sample: the rules
// worked by hand from the console's drawing order, blend modes and texture addressing.
#include <gtest/gtest.h>

#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_batch_policy.h"
#include "render_gl/seams/mods.h"

namespace {

namespace g = psx::gl;

struct PolicyCase {
    int semi;
    bool check;
    bool batchable;
    int cls;
    bool alone;
};

TEST(GlBatchPolicy, HighLevelKeepsBlendedModesWithOpaqueAndSubtractionAlone) {
    const PolicyCase cases[] = {
        {-1, false, false, 4, false}, // opaque: blended per fragment with the rest
        {0, false, false, 4, false},  {1, false, false, 4, false}, {3, false, false, 4, false},
        {2, false, false, 2, true},   // subtraction can't be a per-fragment factor
        {2, false, true, 2, false},   // ... unless the bank batches it
        {-1, true, false, -1, false}, // under check-mask: per-mode passes
        {0, true, false, 0, true},    {1, true, true, 1, false},   {3, true, false, 3, true},
    };
    for (const PolicyCase& c : cases) {
        const g::BatchClass got = g::gl_batch_classify(c.semi, c.check, c.batchable);
        EXPECT_EQ(got.cls, c.cls) << "semi " << c.semi << " check " << c.check;
        EXPECT_EQ(got.alone, c.alone) << "semi " << c.semi << " check " << c.check;
    }
    EXPECT_STREQ(g::gl_batch_policy_name(), "HLE");
}

TEST(GlBatchPolicy, LowLevelDrawsEverySemiTransparentPrimitiveAloneUnlessBatchable) {
    const PolicyCase cases[] = {
        {-1, false, false, -1, false}, {0, false, false, 4, true}, {0, false, true, 4, false},
        {2, false, false, 2, true},    {1, true, false, 1, true},
    };
    for (const PolicyCase& c : cases) {
        const g::BatchClass got = g::gl_batch_policy_lle(c.semi, c.check, c.batchable);
        EXPECT_EQ(got.cls, c.cls) << "semi " << c.semi;
        EXPECT_EQ(got.alone, c.alone) << "semi " << c.semi;
    }
}

TEST(GlBatchPolicy, BankBatchingNeedsTheSwitchABankAndABlendTheProgramDoes) {
    psx_mod_set_texture_bank_batching(0);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 0);
    psx_mod_set_texture_bank_batching(1);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 1);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 3), 1);
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 2), 0);
    EXPECT_EQ(mod_texture_bank_batchable(1, 1, 0), 0);
    EXPECT_EQ(mod_texture_bank_batchable(0, 0, 0), 0);
    psx_mod_set_texture_bank_batching(0);
    int w = 1, h = 1;
    EXPECT_EQ(mod_texture_bank_pixels(0, &w, &h), nullptr);
}

struct TriangleBounds {
    const char* what;
    int x[3], y[3], u[3], v[3];
    int bounds[4];
    int u_after[3];
};

TEST(GlSamplingBounds, AffineTrianglesLoseTheTexelPastTheirFarEdge) {
    const TriangleBounds cases[] = {
        // u grows along x: the texel at u 20 lies just past the right edge.
        {"u rising along x", {0, 10, 0}, {0, 0, 10}, {10, 20, 10}, {0, 0, 0}, {10, 0, 19, 0}, {10, 20, 10}},
        // u falls along x: the console samples one texel higher all along.
        {"u falling along x", {0, 10, 0}, {0, 0, 10}, {20, 10, 20}, {0, 0, 0}, {11, 0, 20, 0}, {21, 11, 21}},
        // The same triangle wound the other way gives the same answer.
        {"u rising, clockwise", {0, 0, 10}, {0, 10, 0}, {10, 10, 20}, {0, 0, 0}, {10, 0, 19, 0}, {10, 10, 20}},
        // v grows down the screen.
        {"v rising along y", {0, 10, 0}, {0, 0, 10}, {0, 0, 0}, {5, 5, 45}, {0, 5, 0, 44}, {0, 0, 0}},
        // A rotated mapping (u along both axes) is left alone.
        {"diagonal", {0, 10, 0}, {0, 0, 10}, {0, 10, 10}, {0, 0, 0}, {0, 0, 10, 0}, {0, 10, 10}},
        // Spanning two 256-texel ranges: the whole range.
        {"wide", {0, 10, 0}, {0, 0, 10}, {250, 262, 250}, {0, 0, 0}, {0, 0, 255, 0}, {250, 262, 250}},
        // Inside the second range: taken modulo 256.
        {"second range", {0, 10, 0}, {0, 0, 10}, {300, 310, 300}, {0, 0, 0}, {44, 0, 53, 0}, {300, 310, 300}},
    };
    for (const TriangleBounds& c : cases) {
        int u[3] = {c.u[0], c.u[1], c.u[2]}, v[3] = {c.v[0], c.v[1], c.v[2]};
        int out[4];
        g::tex_sampling_bounds(c.x, c.y, u, v, false, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.bounds[i]) << c.what << " bound " << i;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(u[i], c.u_after[i]) << c.what << " u " << i;
    }
}

TEST(GlSamplingBounds, PerspectiveTrianglesTakeTheirFullRange) {
    const int x[3] = {0, 10, 0}, y[3] = {0, 0, 10};
    int u[3] = {10, 20, 10}, v[3] = {3, 3, 9};
    int out[4];
    g::tex_sampling_bounds(x, y, u, v, true, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 20);
    EXPECT_EQ(out[3], 9);
}

TEST(GlSamplingBounds, RectangleAxes) {
    struct Case {
        int a, b, lo, hi;
        bool raise;
    } cases[] = {
        {0, 256, 0, 255, false},                           // u 0, width 256: every texel of the range
        {250, 260, 0, 255, false},                         // crosses into the next range
        {10, 20, 10, 19, false},   {20, 10, 11, 20, true}, // a flipped sprite samples one higher
        {7, 7, 7, 7, false},       {300, 310, 44, 53, false},
    };
    for (const Case& c : cases) {
        int lo = -1, hi = -1;
        bool raise = false;
        g::rect_axis_bounds(c.a, c.b, &lo, &hi, &raise);
        EXPECT_EQ(lo, c.lo) << c.a << ".." << c.b;
        EXPECT_EQ(hi, c.hi) << c.a << ".." << c.b;
        EXPECT_EQ(raise, c.raise) << c.a << ".." << c.b;
    }
}

} // namespace
