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
#include "gpu/widescreen_backdrop_grid.h"
#include "gpu/widescreen_packets.h"
#include "gpu/widescreen_transforms.h"
#include "gpu_fixture.h"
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
    packet(a, {0x64808080u, vtx(20, 30), 0, size(40, 8)});
    const WsUiPrepassItem item{psx_gpu_packet_key(a), 4, ws_packet_fingerprint(4), 0, 0, 0};
    psx::ws::ui_prepass_set(&item, 1);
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
