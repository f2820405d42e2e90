// Per-draw widescreen transforms as the renderer receives their results from GP0 commands,
// and the backdrop-extent grid. The expected coordinates are worked by hand from the
// squash and offset rules: 16:9 gives N:D = 4:3 in projection mode and an offset of
// ((48 - 36) x 320 + 36) / 72 = 53 pixels per side in native wide.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "enhance/widescreen.h"
#include "gpu/display_state.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/renderer_backend.h"
#include "gpu/sw/sw_renderer.h"
#include "gpu/sw/sw_wide.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu/widescreen/widescreen_backdrop_grid.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "gpu/widescreen/widescreen_transforms.h"
#include "gpu_fixture.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"

namespace {

using gpu_test::Call;
using gpu_test::g_rec;
using psx::gpu::g_gpu;

uint32_t vtx(int x, int y) { return (static_cast<uint32_t>(y) & 0x7FF) << 16 | (static_cast<uint32_t>(x) & 0x7FF); }
uint32_t size(int w, int h) { return static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(w); }

constexpr int kOx = 100;

class WsTransforms : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        psx::ws::reset_for_tests();
        s_frame_count = 100;
        gpu_ws_set_full_2d(1); // in gameplay: native wide is not held at 4:3
        gp1(0x03000000u);                      // display on
        gp1(0x08000001u);                      // 320 wide
        gp1(0x07000000u | 16u | (256u << 10)); // 240 lines
        gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u | kOx});
        g_rec = gpu_test::Recording{};
    }
    void TearDown() override {
        psx::ws::reset_for_tests();
        g_gpu.gp0_cmd_source_addr = psx::gpu::kNoSource;
        GpuTest::TearDown();
    }
    static std::vector<Call> draws() {
        std::vector<Call> out;
        for (const Call& c : g_rec.calls)
            if (c.op.rfind("draw_", 0) == 0) out.push_back(c);
        return out;
    }
    static void native_wide_16_9() {
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
        ASSERT_EQ(ws_nw_configured_offset(), 53);
    }
    // The packet as the last node of a two-node list after one empty ordering-table slot,
    // walked by the linked-list pre-pass as a DMA start would.
    static void walk_list_with(uint32_t addr, const std::vector<uint32_t>& words) {
        const uint32_t slot = addr - 0x100u;
        psx_write_word(slot, 0x00FFFFFFu & (addr - 4u));
        psx_write_word(addr - 4u, static_cast<uint32_t>(words.size()) << 24 | 0xFFFFFFu);
        for (size_t i = 0; i < words.size(); ++i) psx_write_word(addr + 4u * static_cast<uint32_t>(i), words[i]);
        gpu_ws_prepass_linked_list(slot);
    }
    static void packet(uint32_t addr, std::vector<uint32_t> words) {
        g_gpu.gp0_cmd_source_addr = addr;
        for (size_t i = 0; i < words.size(); ++i) g_gpu.gp0_cmd_buf[i] = words[i];
        g_gpu.gp0_words_collected = static_cast<uint32_t>(words.size());
    }
};

TEST_F(WsTransforms, DisplayIs320By240) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    EXPECT_EQ(info.width, 320u);
    EXPECT_EQ(info.height, 240u);
}

// Right third (3 (16 + 600) = 1848 > 4 x 320): anchor 320, x = 320 + (-20 x 3 - 2) / 4 = 305,
// width (16 x 3 + 2) / 4 = 12.
TEST_F(WsTransforms, ProjectionSquashesAHudSpriteAboutItsThirdsAnchor) {
    gpu_ws_configure(16, 9, 0, 1, GPU_WS_MODE_PROJECTION);
    gp0({0x7C808080u, vtx(300, 40), 0x00000000u});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_textured_rect_scaled", {305 + kOx, 40, 12, 16, 0, 0, 16, 16, 0}}}));

    // The HUD sprite squash switch off: the sprite stays as it is.
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    g_rec = gpu_test::Recording{};
    gp0({0x7C808080u, vtx(300, 40), 0x00000000u});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_textured_rect", {300 + kOx, 40, 16, 16, 0, 0, 0, 0, 0}}}));
}

// A textured rectangle (64h) with the HUD sprite squash on takes the same thirds anchor
// as the fixed-size sprites (16:9, N:D = 4:3, layout 320 wide):
//   left: o = 3 (32 + 20) = 156 < 640, anchor 0: x = (10 x 3 + 2) / 4 = 8, width (96 + 2) / 4 = 24;
//   middle: o = 3 (20 + 300) = 960, anchor 160: x = 160 + (-30 - 2) / 4 = 152, width 62 / 4 = 15;
//   right: o = 3 (16 + 600) = 1848 > 1280, anchor 320: x = 320 + (-60 - 2) / 4 = 305, width 12.
TEST_F(WsTransforms, ProjectionSquashesATexturedRectangleAboutItsThirdsAnchor) {
    struct Case {
        const char* name;
        int x, width;
        int squash; // the HUD sprite squash switch
        Call draw;
    } cases[] = {
        {"left", 10, 32, 1, {"draw_textured_rect_scaled", {8 + kOx, 40, 24, 16, 0, 0, 32, 16, 0}}},
        {"middle", 150, 20, 1, {"draw_textured_rect_scaled", {152 + kOx, 40, 15, 16, 0, 0, 20, 16, 0}}},
        {"right", 300, 16, 1, {"draw_textured_rect_scaled", {305 + kOx, 40, 12, 16, 0, 0, 16, 16, 0}}},
        {"switch off", 300, 16, 0, {"draw_textured_rect", {300 + kOx, 40, 16, 16, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_ws_configure(16, 9, 0, c.squash, GPU_WS_MODE_PROJECTION);
        g_rec = gpu_test::Recording{};
        gp0({0x64808080u, vtx(c.x, 40), 0x00000000u, size(c.width, 16)});
        EXPECT_EQ(draws(), (std::vector<Call>{c.draw}));
    }
}

TEST_F(WsTransforms, SquashHelpersKeepTheAnchorAndAtLeastOnePixel) {
    using psx::gpu::squash_size;
    using psx::gpu::squash_x;
    EXPECT_EQ(squash_x(123, 123, 4, 3), 123);
    EXPECT_EQ(squash_size(1, 4, 3), 1);
    EXPECT_EQ(squash_size(1, 3, 3), 1);
    EXPECT_EQ(squash_x(0, 160, 4, 3), 160 + (-480 - 2) / 4);
}

// g = 6 x 10 + 3 x 20 = 120 < 640: left third, moved 53 left; at x 150 g = 960 stays.
TEST_F(WsTransforms, NativeWideMovesHudCornersOutward) {
    native_wide_16_9();
    gpu_ws_set_nw_hud_corners(1);
    gp0({0x60000000u, vtx(10, 50), size(20, 10)});
    gp0({0x60000000u, vtx(150, 50), size(20, 10)});
    gp0({0x60000000u, vtx(300, 50), size(20, 10)});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_flat_rect", {10 - 53 + kOx, 50, 20, 10, 0}},
                                          {"draw_flat_rect", {150 + kOx, 50, 20, 10, 0}},
                                          {"draw_flat_rect", {300 + 53 + kOx, 50, 20, 10, 0}}}));
    // Without the corners switch nothing moves.
    gpu_ws_set_nw_hud_corners(0);
    g_rec = gpu_test::Recording{};
    gp0({0x60000000u, vtx(10, 50), size(20, 10)});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_flat_rect", {10 + kOx, 50, 20, 10, 0}}}));
}

TEST_F(WsTransforms, NativeWideWidensFullScreenRectanglesOnly) {
    native_wide_16_9();
    gpu_ws_set_nw_hud_corners(1);
    gp0({0x60000000u, vtx(0, 0), size(320, 240)});
    gp0({0x60000000u, vtx(0, 0), size(319, 240)});
    EXPECT_EQ(draws(), (std::vector<Call>{{"draw_flat_rect", {-53 + kOx, 0, 426, 240, 0}},
                                          {"draw_flat_rect", {kOx, 0, 319, 240, 0}}}));
}

// c = 160: 0 -> 160 + (-160 x 426 - 160) / 320 = -53 and 320 -> 373.
TEST_F(WsTransforms, BackdropQuadIsWidenedAboutTheCentre) {
    native_wide_16_9();
    int32_t xs[4] = {0, 320, 0, 320}, ys[4] = {0, 0, 240, 240};
    ws_nw_backdrop_stretch_quad(xs, ys);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 4), (std::vector<int32_t>{0, 320, 0, 320})) << "switch off";
    gpu_ws_set_nw_backdrop(1);
    ws_nw_backdrop_stretch_quad(xs, ys);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 4), (std::vector<int32_t>{-53, 373, -53, 373}));
    // Short of the edges by more than 24 pixels: not a backdrop.
    int32_t narrow[4] = {30, 320, 30, 320};
    ws_nw_backdrop_stretch_quad(narrow, ys);
    EXPECT_EQ(narrow[0], 30);
    // Through GP0 a textured quad covering the screen reaches the renderer widened.
    gp0({0x2C808080u, vtx(0, 0), 0, vtx(320, 0), 0x00000040u, vtx(0, 240), 0x0000F000u, vtx(320, 240), 0x0000F040u});
    ASSERT_EQ(draws().size(), 1u);
    EXPECT_EQ(draws()[0].op, "draw_textured_rect_scaled");
    EXPECT_EQ(draws()[0].args[0], -53 + kOx);
    EXPECT_EQ(draws()[0].args[2], 426);
}

TEST_F(WsTransforms, RadialMaskScalesAboutTheScreenCentre) {
    native_wide_16_9();
    const uint32_t a = 0x80007000u;
    packet(a, {0x28000000u, vtx(0, 0), vtx(320, 0), vtx(0, 240), vtx(320, 240)});
    const uint32_t key = psx_gpu_packet_key(a);
    WsRadialTag& tag = ws_radial_screen_mask_tags[(key >> 2) & 0xFFF];
    tag = WsRadialTag{key, 100, 0, 1, {}, 5, 0, ws_packet_fingerprint(5), 2.0f, 0};
    int32_t xs[4] = {0, 320, 0, 320}, ys[4] = {0, 0, 240, 240};
    EXPECT_EQ(ws_nw_radial_mask_transform(xs, ys), 1);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 4), (std::vector<int32_t>{-160, 480, -160, 480}));
    EXPECT_EQ(std::vector<int32_t>(ys, ys + 4), (std::vector<int32_t>{-120, -120, 360, 360}));
    // Scales outside 1-64 or not finite are recognised but change nothing.
    for (float bad : {0.5f, 65.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        tag.scale = bad;
        int32_t bx[4] = {0, 320, 0, 320}, by[4] = {0, 0, 240, 240};
        EXPECT_EQ(ws_nw_radial_mask_transform(bx, by), 1);
        EXPECT_EQ(bx[0], 0);
        EXPECT_EQ(by[3], 240);
    }
    s_frame_count = 103;
    EXPECT_EQ(ws_nw_radial_mask_transform(xs, ys), 0) << "stale";
}

TEST_F(WsTransforms, ScreenTagMapsItsSpanOntoTheSquashedTarget) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    const uint32_t a = 0x80008000u;
    packet(a, {0x28000000u, 0, 0, 0, 0});
    const uint32_t key = psx_gpu_packet_key(a - 4);
    // Span [0, 320) onto targets 0 and 320: c' = 0, d' = 320 + (0 + 2) / 4 = 320; identity.
    ws_tags[(key >> 2) & 0xFFF] = WsTag{key, 100, 160, 0, 0, 1, 5, 0, ws_packet_fingerprint(5), 0, 320, 0, 320};
    int32_t xs[4] = {0, 160, 320, 80};
    ws_screen_transform_quad(xs);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 4), (std::vector<int32_t>{0, 160, 320, 80}));
    // Without a span the quad is squashed about the tag's anchor 160: 0 -> 160 + (-480 - 2) / 4 = 40.
    ws_tags[(key >> 2) & 0xFFF].span_end = 0;
    int32_t ys[4] = {0, 160, 320, 80};
    ws_screen_transform_quad(ys);
    EXPECT_EQ(std::vector<int32_t>(ys, ys + 4), (std::vector<int32_t>{40, 160, 280, 100}));
}

TEST_F(WsTransforms, AutoUiItemSquashesAboutItsAnchor) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    gpu_ws_set_auto_ui_squash(1);
    const uint32_t a = 0x80009000u;
    const std::vector<uint32_t> rect = {0x64808080u, vtx(20, 30), 0, size(40, 8)};
    packet(a, rect);
    // Its centre lies in the left third: the walk anchors it at the left edge, 0.
    walk_list_with(a, rect);
    ASSERT_EQ(psx::ws::ui_prepass_count(), 1);
    int32_t x = 20, y = 30, w = 40, h = 8;
    // About anchor 0: x = (60 + 2) / 4 = 15, w = (120 + 2) / 4 = 30.
    EXPECT_EQ(ws_auto_ui_transform_rect(&x, &y, &w, &h), 1);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(h, 8);
    // Wider than half the display and taller than a quarter of it: left alone.
    int32_t bx = 20, by = 0, bw = 200, bh = 100;
    EXPECT_EQ(ws_auto_ui_transform_rect(&bx, &by, &bw, &bh), 0);
}

TEST_F(WsTransforms, AxisAlignedQuadNeedsFourDistinctCorners) {
    const int32_t box_x[4] = {0, 10, 0, 10}, box_y[4] = {0, 0, 5, 5};
    const int32_t twice_x[4] = {0, 10, 0, 0}, twice_y[4] = {0, 0, 5, 5};
    const int32_t skew_x[4] = {1, 10, 0, 10}, skew_y[4] = {0, 0, 5, 5};
    EXPECT_EQ(ws_axis_aligned_quad(box_x, box_y), 1);
    EXPECT_EQ(ws_axis_aligned_quad(twice_x, twice_y), 0);
    EXPECT_EQ(ws_axis_aligned_quad(skew_x, skew_y), 0);
}

class WsBackdropGrid : public WsTransforms {
  protected:
    // Textured rectangles covering [x0, x1) x [0, 240), then a polygon that ends collection.
    void frame(uint64_t f, int x0, int x1) {
        s_frame_count = f;
        for (int x = x0; x < x1; x += 256) {
            const int w = std::min(256, x1 - x);
            gp0({0x64808080u, vtx(x, 0), 0, size(w, 240)});
        }
        gp0({0x20000000u, vtx(0, 0), vtx(1, 0), vtx(0, 1)});
    }
};

// 16:9 at 320 x 240: origin -53, 54 columns, bands of 8 rows, 30 rows; the visible columns
// are 7-46 (centres 7 to 319).
TEST_F(WsBackdropGrid, PictureWithEmptyMarginsIsFlaggedAndTwoMakeAPair) {
    native_wide_16_9();
    frame(100, 0, 320);
    EXPECT_EQ(ws_bdx.origin_x, -53);
    EXPECT_EQ(ws_bdx.columns, 54);
    EXPECT_EQ(ws_bdx.band_height, 8);
    EXPECT_EQ(ws_bdx.rows, 30);
    EXPECT_EQ(ws_bdx.eval_frame, 100u);
    EXPECT_EQ(ws_bdx.eval_rects, 2);
    EXPECT_EQ(ws_bdx.coverage, 100);
    EXPECT_EQ(ws_bdx.full, 1);
    EXPECT_EQ(ws_bdx.left_coverage, 0);
    EXPECT_EQ(ws_bdx.right_coverage, 0);
    EXPECT_EQ(ws_bdx.gap, 1);
    EXPECT_EQ(ws_bdx.flagged, 1);
    EXPECT_EQ(ws_bdx.pair, 0);
    // Rectangles after the first polygon are not collected.
    gp0({0x64808080u, vtx(-53, 0), 0, size(200, 240)});
    EXPECT_EQ(ws_bdx.rect_count, 2);

    frame(106, 0, 320);
    EXPECT_EQ(ws_bdx.pair, 1);
    EXPECT_EQ(ws_bdx.pair_frame, 106u);
    EXPECT_EQ(ws_bdx.gap_frame, 106u);
    EXPECT_EQ(ws_bdx.gaps, 2u);
}

TEST_F(WsBackdropGrid, GapsMoreThanSixFramesApartMakeNoPair) {
    native_wide_16_9();
    frame(100, 0, 320);
    frame(107, 0, 320);
    EXPECT_EQ(ws_bdx.flagged, 1);
    EXPECT_EQ(ws_bdx.pair, 0);
}

TEST_F(WsBackdropGrid, PictureCoveringTheMarginsHasNoGap) {
    native_wide_16_9();
    frame(100, -60, 380);
    EXPECT_EQ(ws_bdx.full, 1);
    EXPECT_EQ(ws_bdx.left_coverage, 100);
    EXPECT_EQ(ws_bdx.right_coverage, 100);
    EXPECT_EQ(ws_bdx.gap, 0);
    EXPECT_EQ(ws_bdx.flagged, 0);
}

TEST_F(WsBackdropGrid, FrameGoingBackwardsZeroesTheResults) {
    native_wide_16_9();
    frame(100, 0, 320);
    ASSERT_EQ(ws_bdx.flagged, 1);
    s_frame_count = 50;
    gp0({0x20000000u, vtx(0, 0), vtx(1, 0), vtx(0, 1)});
    EXPECT_EQ(ws_bdx.flagged, 0);
    EXPECT_EQ(ws_bdx.evaluations, 0u);
    EXPECT_EQ(ws_bdx.frame, 50u);
}

TEST_F(WsBackdropGrid, WidescreenOffKeepsNoGrid) {
    frame(100, 0, 320);
    EXPECT_EQ(ws_bdx.active, 0);
    EXPECT_EQ(ws_bdx.evaluations, 0u);
}

} // namespace

namespace {

using gpu_test::Call;
using gpu_test::g_rec;

class WsConfiguration : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        psx::ws::reset_for_tests();
        s_frame_count = 200;
        gpu_ws_set_full_2d(1); // in gameplay: native wide is not held at 4:3
        gp1(0x03000000u);
        gp1(0x08000001u);
        gp1(0x07000000u | 16u | (256u << 10));
        gp0({0xE3000000u, 0xE4000000u | (239u << 10) | 319u, 0xE5000000u});
        g_rec = gpu_test::Recording{};
    }
    void TearDown() override {
        psx::ws::reset_for_tests();
        GpuTest::TearDown();
    }
};

TEST_F(WsConfiguration, AspectReducesToTheSquashRatioInProjectionOnly) {
    struct Case {
        int aw, ah, mode;
        int32_t n, d, offset;
    };
    const Case cases[] = {
        {16, 9, GPU_WS_MODE_PROJECTION, 4, 3, 0},   // 48:36
        {21, 9, GPU_WS_MODE_PROJECTION, 7, 4, 0},   // 63:36
        {0, 0, GPU_WS_MODE_PROJECTION, 1, 1, 0},    // 4:3 by default
        {16, 9, GPU_WS_MODE_NATIVE_WIDE, 1, 1, 53}, // (12 x 320 + 36) / 72
        {4, 3, GPU_WS_MODE_NATIVE_WIDE, 1, 1, 0},   // not wider than 4:3
        {16, 9, GPU_WS_MODE_OFF, 1, 1, 0},
    };
    for (const Case& c : cases) {
        gpu_ws_configure(c.aw, c.ah, 0, 0, c.mode);
        int32_t n = 0, d = 0;
        psx::ws::squash_ratio(&n, &d);
        EXPECT_EQ(n, c.n) << c.aw << ":" << c.ah << " mode " << c.mode;
        EXPECT_EQ(d, c.d) << c.aw << ":" << c.ah << " mode " << c.mode;
        EXPECT_EQ(ws_nw_configured_offset(), c.offset) << c.aw << ":" << c.ah << " mode " << c.mode;
    }
}

// Native wide points the renderer's wide image at the displayed buffer; off takes it away.
TEST_F(WsConfiguration, NativeWideTargetsTheDisplayedBuffer) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    EXPECT_EQ(g_rec.of("wide_configure"), (std::vector<Call>{{"wide_configure", {426, 53}}}));
    EXPECT_EQ(g_rec.of("wide_set_target"), (std::vector<Call>{{"wide_set_target", {0}}}));
    g_rec = gpu_test::Recording{};
    gp0({0xE3000000u | (600u & 0x3FF), 0xE4000000u | (239u << 10) | 919u}); // off screen, not a start
    EXPECT_EQ(g_rec.of("wide_disable_target").size(), 2u);
    g_rec = gpu_test::Recording{};
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_OFF);
    EXPECT_EQ(g_rec.of("wide_disable_target").size(), 1u);
    EXPECT_EQ(g_rec.of("wide_set_view"), (std::vector<Call>{{"wide_set_view", {0, 0, 0, 0}}}));
    EXPECT_TRUE(g_rec.of("wide_set_target").empty());
}

TEST_F(WsConfiguration, ManualViewAnchorIsClampedToTheOffset) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    g_rec = gpu_test::Recording{};
    gpu_ws_set_manual_view_anchor(1, 80);
    EXPECT_EQ(ws_view_enabled(), 1);
    EXPECT_EQ(std::vector<int32_t>(ws_view_sample.values, ws_view_sample.values + 5),
              (std::vector<int32_t>{106, 0, 53, 0, 0}));
    EXPECT_EQ(ws_view_sample.frame, 200);
    EXPECT_EQ(g_rec.of("wide_set_view"), (std::vector<Call>{{"wide_set_view", {1, 53, 0, 0}}}));
    EXPECT_EQ(psx_ws_x_margin(), 106) << "doubled with a view anchor";
    gpu_ws_set_manual_view_anchor(0, 0);
    EXPECT_EQ(ws_view_sample.frame, -1);
    EXPECT_EQ(ws_view_enabled(), 0);
    EXPECT_EQ(g_rec.of("wide_set_view").back(), (Call{"wide_set_view", {0, 0, 0, 0}}));
}

TEST_F(WsConfiguration, ArenaAndLeftHudRangeAreMaskedAndChecked) {
    gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
    EXPECT_EQ(psx::ws::bg2d_arena().base, 0x00010000u);
    EXPECT_EQ(psx::ws::bg2d_arena().size, 0x1000u);
    gpu_ws_bg2d_set_host_arena(0x80010010u, 0x1000); // not 32-byte aligned
    EXPECT_EQ(psx::ws::bg2d_arena().size, 0u);
    gpu_ws_bg2d_set_host_arena(0x80010000u, 31);
    EXPECT_EQ(psx::ws::bg2d_arena().size, 0u);

    gpu_ws_set_nw_left_hud_packet_range(0x80001000u, 0x80002000u);
    EXPECT_TRUE(psx::ws::in_left_hud_packet_range(0x00001000u));
    EXPECT_FALSE(psx::ws::in_left_hud_packet_range(0x00002000u));
    gpu_ws_set_nw_left_hud_packet_range(0x80002000u, 0x80001000u);
    EXPECT_FALSE(psx::ws::in_left_hud_packet_range(0x00001800u)) << "an empty range holds nothing";

    // With an arena, layer 0 starts a new generation (a view sample); the ranges themselves
    // are kept only while the view window applies, which it does not here.
    const uint32_t generation = psx::ws::bg2d_layer_generation();
    gpu_ws_bg2d_begin_view_layer(0, 0x80001000u, 0);
    EXPECT_EQ(psx::ws::bg2d_layer_generation(), generation) << "no arena: no sample";
    gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
    gpu_ws_bg2d_begin_view_layer(1, 0x80001000u, 0);
    EXPECT_EQ(psx::ws::bg2d_layer_generation(), generation);
    gpu_ws_bg2d_begin_view_layer(0, 0x80001000u, 0);
    EXPECT_EQ(psx::ws::bg2d_layer_generation(), generation + 1);
    EXPECT_EQ(psx::ws::view_range(0).frame, -1);
    gpu_ws_bg2d_begin_view_layer(8, 0x80001000u, 0); // no such range
    gpu_ws_bg2d_set_host_arena(0, 0);
}

// Without gameplay evidence native wide holds the picture at 4:3; a wholly 2D game is
// widened. The split layout needs the netplay local viewport and both halves drawn.
TEST_F(WsConfiguration, NativeWideIsHeldUntilTheGameCountsAsInGameplay) {
    gpu_ws_set_full_2d(0);
    EXPECT_EQ(gpu_ws_present_native_43(), 0) << "widescreen off: nothing to hold";
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    EXPECT_FALSE(psx::gpu::native_wide_active());
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_TRUE(psx::gpu::native_wide_active());
    EXPECT_EQ(psx_ws_prim_in_backdrop(0), 0);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0);
    gpu_ws_set_netplay_local_viewport(1, 1);
    psx::gpu::split_note(320, 240, true, true);
    gpu_vblank_tick();
    // Half 160 widened to (320 x 48 + 18) / 36 = 427: extra 267, padding 133.
    EXPECT_EQ(ws_disp_x(), 160);
    EXPECT_EQ(ws_disp_w(), 160);
    EXPECT_EQ(ws_nw_configured_offset(), 133);
    gpu_ws_set_netplay_local_viewport(0, 0);
    psx::gpu::split_reset();
}

// The whole path with the software renderer: a full-screen rectangle in native wide fills
// the wide image edge to edge while VRAM keeps the 4:3 picture.
TEST_F(WsConfiguration, FullScreenRectangleFillsTheSoftwareWideImage) {
    psx::gr_use_table_for_tests(&SW_BACKEND, GR_BACKEND_SOFTWARE);
    sw_renderer_init(vram);
    gp0({0xE3000000u, 0xE4000000u | (239u << 10) | 319u});
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    EXPECT_EQ(gr_wide_supported(), 1);
    gp0({0x600000F8u, vtx(0, 0), size(320, 240)});
    std::vector<uint32_t> img(426u * 512u);
    int w = 0, h = 0;
    ASSERT_EQ(gr_wide_dump_full(img.data(), img.size(), &w, &h, 0), 426 * 512);
    EXPECT_EQ(w, 426);
    EXPECT_EQ(img[0], 0xFFFF0000u);
    EXPECT_EQ(img[239 * 426 + 425], 0xFFFF0000u);
    EXPECT_EQ(img[240 * 426], 0xFF000000u);
    EXPECT_EQ(vram[0], 0x001F);
    EXPECT_EQ(vram[319], 0x001F);
    EXPECT_EQ(vram[320], 0);
    sw_wide_configure(0, 0);
}

} // namespace

namespace {

class WsAnchors : public WsTransforms {};

// The enhancement's role table gives the side; it wins over the element's position.
TEST_F(WsAnchors, PrimitiveRoleSideMovesTheElement) {
    native_wide_16_9();
    const uint32_t a = 0x8000A000u;
    packet(a, {0x60000000u, vtx(150, 50), size(20, 10)});
    const uint32_t key = psx_gpu_packet_key(a - 4);
    ws_primitive_roles[(key >> 2) & 0xFFF] = WsPrimitiveRole{key, 100, 1, 0, {}};
    EXPECT_EQ(ws_nw_hud_shift(150, 20), 53);
    // A world primitive of the background arena stays.
    ws_primitive_roles[(key >> 2) & 0xFFF].world = 1;
    gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
    EXPECT_EQ(ws_nw_hud_shift(150, 20), 0);
    gpu_ws_bg2d_set_host_arena(0, 0);
    // Three frames on the role no longer counts.
    s_frame_count = 103;
    EXPECT_EQ(ws_nw_hud_shift(150, 20), 0);
}

TEST_F(WsAnchors, ExplicitAnchorMovesEveryVertexByTheOffset) {
    native_wide_16_9();
    gpu_ws_configure(16, 9, 1, 0, GPU_WS_MODE_NATIVE_WIDE); // tagged-sprite layout on
    const uint32_t a = 0x8000B000u;
    packet(a, {0x20000000u, vtx(100, 0), vtx(120, 0), vtx(100, 20)});
    int32_t xs[3] = {100, 120, 100};
    ws_nw_hud_shift_vertices(xs, 3);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 3), (std::vector<int32_t>{100, 120, 100})) << "layout switch: no guess";
    const WsTagContent block{4, 0, ws_packet_fingerprint(4)};
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, psx_gpu_packet_key(a), -1, 0, &block, 100);
    ws_nw_hud_shift_vertices(xs, 3);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 3), (std::vector<int32_t>{47, 67, 47}));
}

// Projection mode, explicit anchor on the right (x 320): projected, the element moves by
// (320 - 240) - (160 - 120) = 40; squashed, 300 becomes 320 + (-60 - 2) / 4 = 305.
TEST_F(WsAnchors, ProjectionAnchorMovesOrSquashes) {
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    const uint32_t a = 0x8000C000u;
    packet(a, {0x20000000u, vtx(300, 0), vtx(310, 0), vtx(305, 20)});
    const WsTagContent block{4, 0, ws_packet_fingerprint(4)};
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, psx_gpu_packet_key(a), 1, 1, &block, 100);
    EXPECT_EQ(ws_projected_hud_shift(320), 40);
    int32_t xs[3] = {300, 310, 305}, ys[3] = {0, 0, 20};
    EXPECT_EQ(ws_auto_ui_transform_part(xs, ys, 3), 1);
    EXPECT_EQ(std::vector<int32_t>(xs, xs + 3), (std::vector<int32_t>{340, 350, 345}));
    ws_hud_anchor_insert_stored(ws_hud_anchor_tags, psx_gpu_packet_key(a), 1, 0, &block, 100);
    int32_t sx[3] = {300, 310, 305};
    EXPECT_EQ(ws_auto_ui_transform_part(sx, ys, 3), 1);
    EXPECT_EQ(sx[0], 305);
    EXPECT_EQ(ys[2], 20);
}

} // namespace
