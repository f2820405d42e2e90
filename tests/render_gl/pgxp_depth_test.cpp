// PGXP depth on Mesa's llvmpipe: which triangles are depth-tested, when and why the depth
// buffer is cleared, what depth reaches it, and that a nearer triangle hides a farther one
// drawn after it. Depths are GTE SZ units; SZ z has the clip depth n = 1 - 512 / (z + 256) and
// the buffer holds (n + 1) / 2.
#include <cmath>
#include <cstring>

#include "pgxp_fixture.h"
#include "render_gl/draw/gl_draw_hooks.h"

namespace {

using pgxp_test::counters;
using pgxp_test::PgxpGl;
namespace g = psx::gl;

constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00;

float normalised(float z) { return (2.0f - 512.0f / (z + 256.0f)) / 2.0f; }

TEST(PgxpDepthCode, FlatAndTexturedVerticesCarryTheirDepth) {
    struct Case {
        const char* what;
        bool textured;
        float base, z;
        bool cp;
        float code;
    };
    const Case cases[] = {
        {"flat, SZ 2000", false, 0.0f, 2000.0f, false, 4000.0f},
        {"flat with the mask bit", false, 1.0f, 2000.0f, false, 4001.0f},
        {"flat, colour perspective", false, 1.0f, 2000.0f, true, 1.0f + 2.0f * (2000.0f + 65536.0f)},
        {"flat, may dither", false, 262144.0f, 900.0f, false, 262144.0f + 1800.0f},
        {"flat, SZ 65535 still packed", false, 0.0f, 65535.0f, false, 131070.0f},
        {"flat without depth keeps its base", false, 1.0f, 0.0f, true, 1.0f},
        {"flat, a negative depth carries none", false, 262145.0f, -5.0f, false, 262145.0f},
        {"textured, SZ 2000", true, 0.0f, 2000.0f, false, -2000.0f},
        {"textured, colour perspective", true, 0.0f, 2000.0f, true, -(2000.0f + 65536.0f)},
        {"textured without depth: 1", true, 0.0f, 0.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float got = c.textured ? g::depth_code_textured(c.z, c.cp) : g::depth_code_flat(c.base, c.z, c.cp);
        EXPECT_EQ(got, c.code);
    }
}

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Beyond 16 bits the fields sit in the low bits of the float SZ + 2.
TEST(PgxpDepthCode, FarDepthsKeepTheirFieldsInTheFloatsLowBits) {
    const uint32_t base70002 = bits_of(70002.0f) & ~7u;
    // Flat: sign set, bit 0 the mask, bit 1 colour perspective, bit 2 dither.
    EXPECT_EQ(bits_of(g::depth_code_flat(1.0f, 70000.0f, false)), base70002 | 0x80000000u | 1u);
    EXPECT_EQ(bits_of(g::depth_code_flat(262144.0f, 70000.0f, true)), base70002 | 0x80000000u | 2u | 4u);
    EXPECT_LT(g::depth_code_flat(0.0f, 70000.0f, false), -1.5f) << "far flat vertices read as negative";
    // Textured: sign clear, bit 1 colour perspective.
    EXPECT_EQ(bits_of(g::depth_code_textured(70000.0f, true)), base70002 | 2u);
    EXPECT_GE(g::depth_code_textured(70000.0f, false), 2.0f);
}

TEST_F(PgxpGl, ANearTriangleIsDrawnWithoutDepthTestOrSeams) {
    start(4);
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(1);
    const auto before = counters();
    // Smallest depth 900 is nearer than PSX_PGXP_DEPTH_NEAR's 1024.
    precise_flat({100, 120, 100}, {100, 100, 120}, {900, 2000, 2000}, kRed);
    const auto after = counters();
    EXPECT_EQ(after.tested, before.tested);
    EXPECT_EQ(after.clears, before.clears);
    EXPECT_EQ(after.seams, before.seams);
    EXPECT_EQ(colour_at(104, 104)[0], 248) << "drawn all the same";
    // The surface column just left of x = 100 (native 99.75 to 100) stays empty.
    EXPECT_EQ(surface_colour(399, 104 * 4 + 2)[0], 0) << "and not widened";
}

TEST_F(PgxpGl, AFillMakesTheNextDepthTestedTriangleClearOnce) {
    start();
    gl_renderer_set_pgxp_depth(1);
    square_half(10, 10, 20, 2000, kRed);
    const auto first = counters();
    be().fill_rect(0, 0, 64, 64, 0);
    square_half(10, 10, 20, 2000, kRed);
    const auto after_fill = counters();
    EXPECT_EQ(after_fill.reasons[2], first.reasons[2] + 1);
    EXPECT_EQ(after_fill.clears, first.clears + 1);
    square_half(12, 12, 20, 2000, kGreen);
    const auto second = counters();
    EXPECT_EQ(second.clears, after_fill.clears) << "the buffer is valid again";
    EXPECT_EQ(second.tested, after_fill.tested + 1);

    // A changed draw area counts as reason 1.
    be().set_draw_area(0, 0, 511, 255);
    square_half(12, 12, 20, 2000, kGreen);
    EXPECT_EQ(counters().reasons[1], second.reasons[1] + 1);
}

// Every invalidating event is counted under its own reason at the clear it causes.
TEST_F(PgxpGl, ANewFrameAndASwitchedSettingClearUnderTheirReasons) {
    start();
    gl_renderer_set_pgxp_depth(1);
    square_half(10, 10, 20, 2000, kRed);
    const auto first = counters();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    square_half(10, 10, 20, 2000, kRed);
    const auto after_frame = counters();
    EXPECT_EQ(after_frame.reasons[4], first.reasons[4] + 1);
    gl_renderer_set_pgxp_depth(1);
    square_half(10, 10, 20, 2000, kRed);
    const auto after_setting = counters();
    EXPECT_EQ(after_setting.reasons[0], after_frame.reasons[0] + 1);
    EXPECT_EQ(after_setting.clears, first.clears + 2);
}

// A textured triangle goes through the same two passes: its exact depth is in the buffer.
TEST_F(PgxpGl, ATexturedTriangleWritesItsDepthAndIsHiddenBehindANearerOne) {
    start();
    std::vector<uint16_t> texels(64 * 64, 0x7C1F); // opaque magenta, 15-bit
    be().vram_transfer_in(512, 0, 64, 64, texels.data());
    gl_renderer_set_pgxp_depth(1);
    const uint64_t clut_page = uint64_t{8 | (2 << 7)} << 32; // 15-bit page at x 512
    auto textured = [&](float z) {
        be().set_precise_triangle(1, 10 << 16, 10 << 16, 50 << 16, 10 << 16, 10 << 16, 50 << 16);
        be().set_depth_triangle(1, z, z, z);
        be().set_color_modulation(128, 128, 128, 1);
        be().draw_textured_triangle(10, 10, 0, 0, 50, 10, 40, 0, 10, 50, 0, 40, clut_page);
    };
    be().fill_rect(0, 0, 64, 64, 0);
    textured(70000);
    EXPECT_NEAR(depth_at(14, 14), normalised(70000), 2e-6);
    square_half(10, 10, 40, 2000, kGreen); // nearer: drawn over it
    EXPECT_EQ(colour_at(14, 14), (std::vector<uint8_t>{0, 248, 0, 0}));
    textured(3000); // farther: hidden
    EXPECT_EQ(colour_at(14, 14), (std::vector<uint8_t>{0, 248, 0, 0}));
    EXPECT_NEAR(depth_at(14, 14), normalised(2000), 2e-6);
}

TEST_F(PgxpGl, AMuchFartherTriangleStartsANewLayer) {
    start();
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_depth_threshold(4096.0f);
    struct Case {
        float from, to;
        bool clears;
    };
    const Case cases[] = {{2000, 6095, false}, {2000, 6096, true}, {2000, 7000, true}, {7000, 2000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        square_half(10, 10, 20, c.from, kRed);
        const auto before = counters();
        square_half(10, 10, 20, c.to, kGreen);
        const auto after = counters();
        EXPECT_EQ(after.reasons[3], before.reasons[3] + (c.clears ? 1 : 0));
        EXPECT_EQ(after.clears, before.clears + (c.clears ? 1 : 0));
    }
    // Threshold 0 never starts a layer.
    gl_renderer_set_pgxp_depth_threshold(0.0f);
    square_half(10, 10, 20, 2000, kRed);
    const auto before = counters();
    square_half(10, 10, 20, 60000, kGreen);
    EXPECT_EQ(counters().clears, before.clears);
}

TEST_F(PgxpGl, TheDepthBufferHoldsEachTrianglesNormalisedDepth) {
    start();
    gl_renderer_set_pgxp_depth(1);
    // Each depth in its own frame-sized clear, so nothing nearer stays in front.
    for (float z : {2000.0f, 60000.0f, 70000.0f, 1000000.0f}) {
        SCOPED_TRACE(z);
        be().fill_rect(0, 0, 64, 64, 0);
        square_half(10, 10, 30, z, kRed);
        EXPECT_NEAR(depth_at(14, 14), normalised(z), 2e-6);
    }
    // A depth of 70000 leaves d with 2d - 1 = 1 - 512 / 70256.
    be().fill_rect(0, 0, 64, 64, 0);
    square_half(10, 10, 30, 70000.0f, kRed);
    EXPECT_NEAR(2.0 * depth_at(14, 14) - 1.0, 1.0 - 512.0 / 70256.0, 4e-6);
}

TEST_F(PgxpGl, ANearerTriangleHidesAFartherOneDrawnAfterIt) {
    start(2);
    gl_renderer_set_pgxp_depth(1);
    be().fill_rect(0, 0, 128, 128, 0);
    // Each in a batch of its own (reading the surface flushes): within one batch the
    // colour pass writes no depth, so only earlier batches hide what comes after.
    square_half(10, 10, 40, 2000, kRed);
    EXPECT_EQ(colour_at(14, 14), (std::vector<uint8_t>{248, 0, 0, 0}));
    square_half(10, 10, 40, 3000, kGreen); // behind: hidden
    EXPECT_EQ(colour_at(14, 14), (std::vector<uint8_t>{248, 0, 0, 0}));
    square_half(10, 10, 40, 1500, kBlue); // in front, though nearer than 2000 by 500 only
    EXPECT_EQ(colour_at(14, 14), (std::vector<uint8_t>{0, 0, 248, 0}));
    // Without depth the last one drawn wins, as on the console.
    gl_renderer_set_pgxp_depth(0);
    square_half(10, 10, 40, 3000, kGreen);
    EXPECT_EQ(colour_at(14, 14), (std::vector<uint8_t>{0, 248, 0, 0}));
}

TEST_F(PgxpGl, SemiTransparentTrianglesAreNotDepthTested) {
    start();
    gl_renderer_set_pgxp_depth(1);
    be().set_semi_transparency(1, 1);
    const auto before = counters();
    square_half(10, 10, 20, 2000, kRed);
    EXPECT_EQ(counters().tested, before.tested);
    be().set_semi_transparency(0, 0);
}

TEST_F(PgxpGl, SeamModeOneWidensOnlyFromScaleTwo) {
    struct Case {
        int scale;
        uint64_t expansions;
    };
    for (const Case c : {Case{1, 0}, Case{4, 1}}) {
        SCOPED_TRACE(c.scale);
        start(c.scale);
        gl_renderer_set_pgxp_depth(1);
        gl_renderer_set_pgxp_seam(1);
        const auto before = counters();
        square_half(10, 10, 20, 2000, kRed);
        EXPECT_EQ(counters().seams, before.seams + c.expansions);
        // A quarter native pixel past the left edge x = 10 at scale 4: surface column 39.
        if (c.scale == 4) {
            EXPECT_EQ(surface_colour(39, 14 * 4)[0], 248) << "the seam is covered";
        }
        gl_renderer_shutdown();
    }
}

TEST_F(PgxpGl, TheRenderWantedFlagFollowsTheSettings) {
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 0);
    gl_renderer_set_pgxp_seam(2);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
    gl_renderer_set_pgxp_seam(0);
    gl_renderer_set_pgxp_color_perspective(1);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
    gl_renderer_set_pgxp_color_perspective(0);
    gl_renderer_set_pgxp_depth(1);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 1);
    gl_renderer_set_pgxp_depth(0);
    EXPECT_EQ(gl_renderer_pgxp_render_wanted(), 0);
    // Seam modes are clamped into 0..2.
    gl_renderer_set_pgxp_seam(7);
    EXPECT_EQ(gl_renderer_get_pgxp_seam(), 2);
    gl_renderer_set_pgxp_seam(-1);
    EXPECT_EQ(gl_renderer_get_pgxp_seam(), 0);
}

TEST_F(PgxpGl, EnvironmentValuesAreClampedAndEmptyOnesTakeTheDefault) {
    struct Case {
        const char* name;
        const char* value;
        float (*read)();
        float want;
    };
    const Case cases[] = {
        {"PSX_PGXP_DEPTH_TOL", "0.9", g::pgxp_depth_tol, 0.5f},
        {"PSX_PGXP_DEPTH_TOL", "-1", g::pgxp_depth_tol, 0.0f},
        {"PSX_PGXP_DEPTH_TOL", "", g::pgxp_depth_tol, 0.02f},
        {"PSX_PGXP_DEPTH_TOL", "0.1", g::pgxp_depth_tol, 0.1f},
        {"PSX_PGXP_SEAM_PX", "-3", g::pgxp_seam_px, 0.0f},
        {"PSX_PGXP_SEAM_PX", "2.5", g::pgxp_seam_px, 2.5f},
        {"PSX_PGXP_DEPTH_NEAR", "", [] { return g::pgxp_near_limit(); }, 1024.0f},
        {"PSX_PGXP_DEPTH_NEAR", "100", [] { return g::pgxp_near_limit(); }, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        setenv_once(c.name, c.value);
        EXPECT_EQ(c.read(), c.want);
    }
}

TEST_F(PgxpGl, ANegativeSeamWidthWidensNothing) {
    setenv_once("PSX_PGXP_SEAM_PX", "-2");
    start(4);
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(1);
    const auto before = counters();
    square_half(10, 10, 20, 2000, kRed);
    EXPECT_EQ(counters().seams, before.seams);
}

} // namespace
