// The software widescreen images: selection by display-buffer key, the column mapping of
// the widescreen pass, clears, read-back, the feedback rectangle, and the backdrop stretch.
#include <cstdlib>
#include <vector>

#include "enhance/widescreen.h"
#include "gpu/renderer.h"
#include "gpu/renderer_backend.h"
#include "gpu/sw/sw_wide.h"
#include "sw_fixture.h"

namespace psx::test {
namespace {

class SwWide : public SwRendererTest {
  public:
    void SetUp() override {
        SwRendererTest::SetUp();
        psx::ws::reset_for_tests();
    }
    void TearDown() override {
        sw_wide_configure(0, 0);
        sw_wide_set_view(0, 0, 0, 0);
        psx::ws::reset_for_tests();
        SwRendererTest::TearDown();
    }
    // The image of `key` as 32-bit pixels (empty when there is none).
    static std::vector<uint32_t> dump(int key, int* w = nullptr) {
        std::vector<uint32_t> out(static_cast<size_t>(sw_wide_width()) * 512 * 16);
        int width = 0, height = 0;
        const int n = sw_wide_dump_full(out.data(), out.size(), &width, &height, key);
        out.resize(static_cast<size_t>(n));
        if (w) *w = width;
        return out;
    }
    static uint32_t argb(uint16_t p) {
        auto c8 = [](uint32_t c) { return c << 3 | c >> 2; };
        return 0xFF000000u | c8(p & 31) << 16 | c8((p >> 5) & 31) << 8 | c8((p >> 10) & 31);
    }
};

TEST_F(SwWide, BackendFillsTheWidescreenSlots) {
    GpuRendererBackend ops;
    sw_backend_fill_ops(&ops);
    EXPECT_NE(ops.wide_configure, nullptr);
    EXPECT_NE(ops.wide_set_view, nullptr);
    EXPECT_NE(ops.wide_set_target, nullptr);
    EXPECT_NE(ops.wide_disable_target, nullptr);
    EXPECT_NE(ops.wide_clear, nullptr);
    EXPECT_NE(ops.wide_clear_margins, nullptr);
    EXPECT_NE(ops.render_wide_display, nullptr);
    EXPECT_NE(ops.wide_dump_full, nullptr);
    EXPECT_NE(ops.wide_feedback_rect, nullptr);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    EXPECT_EQ(gr_wide_supported(), 1);
}

// Width 560, margin 120, key K: VRAM column K + 10 lands at image column 120 + 10.
TEST_F(SwWide, DrawnPixelLandsBesideTheMargin) {
    sw_wide_configure(560, 120);
    sw_wide_set_target(320);
    sw_draw_flat_rect(330, 7, 1, 1, 0x001F);
    EXPECT_EQ(px(330, 7), 0x001F);
    int w = 0;
    const std::vector<uint32_t> img = dump(320, &w);
    ASSERT_EQ(w, 560);
    ASSERT_EQ(img.size(), 560u * 512u);
    for (int x = 0; x < 560; ++x) ASSERT_EQ(img[7 * 560 + x], argb(x == 130 ? 0x001F : 0)) << x;
}

TEST_F(SwWide, FifthKeyGetsNoImage) {
    sw_wide_configure(400, 40);
    std::vector<uint32_t> row(512);
    for (int key : {0, 320, 640, 704}) {
        sw_wide_set_target(key);
        EXPECT_EQ(sw_render_wide_display(row.data(), 1600, key, 0, 1), 400) << key;
    }
    sw_wide_set_target(960);
    EXPECT_EQ(sw_render_wide_display(row.data(), 1600, 960, 0, 1), 0);
    sw_draw_flat_rect(970, 0, 4, 4, 0x7FFF); // no image, only VRAM
    EXPECT_EQ(px(970, 0), 0x7FFF);
    // A new width frees the slots.
    sw_wide_configure(401, 40);
    sw_wide_set_target(960);
    EXPECT_EQ(sw_render_wide_display(row.data(), 1604, 960, 0, 1), 401);
}

TEST_F(SwWide, SameWidthKeepsTheImagesWithANewMargin) {
    sw_wide_configure(560, 120);
    sw_wide_clear(0, 0, 512, 0x1234);
    sw_wide_configure(560, 100);
    const std::vector<uint32_t> img = dump(0);
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img[511 * 560 + 559], argb(0x1234));
    sw_wide_configure(0, 0);
    EXPECT_TRUE(dump(0).empty());
}

TEST_F(SwWide, MarginsClearOnTheChosenSides) {
    sw_wide_configure(400, 40);
    sw_wide_clear(0, 10, 2, 0x0001);
    sw_wide_clear_margins(0, 10, 1, 0x0002, 1);
    sw_wide_clear_margins(0, 11, 1, 0x0003, 2);
    const std::vector<uint32_t> img = dump(0);
    EXPECT_EQ(img[10 * 400 + 39], argb(0x0002));
    EXPECT_EQ(img[10 * 400 + 40], argb(0x0001));
    EXPECT_EQ(img[10 * 400 + 399], argb(0x0001));
    EXPECT_EQ(img[11 * 400 + 359], argb(0x0001));
    EXPECT_EQ(img[11 * 400 + 360], argb(0x0003));
    EXPECT_EQ(img[9 * 400], argb(0));
}

TEST_F(SwWide, DisplayRowsBeyondTheImageRepeatItsLastRow) {
    sw_wide_configure(100, 10);
    sw_wide_clear(0, 511, 1, 0x7C00);
    std::vector<uint32_t> rows(100 * 3);
    ASSERT_EQ(sw_render_wide_display(rows.data(), 400, 0, 510, 3), 300);
    EXPECT_EQ(rows[0], argb(0));
    EXPECT_EQ(rows[100], argb(0x7C00));
    EXPECT_EQ(rows[200], argb(0x7C00));
}

TEST_F(SwWide, DumpIntoAShortBufferWritesNothing) {
    sw_wide_configure(100, 10);
    sw_wide_clear(0, 0, 512, 0x7FFF);
    std::vector<uint32_t> out(100 * 512 - 1, 0xABCDEF01u);
    int w = -1, h = -1;
    EXPECT_EQ(sw_wide_dump_full(out.data(), out.size(), &w, &h, 0), 0);
    for (uint32_t p : out) ASSERT_EQ(p, 0xABCDEF01u);
    EXPECT_EQ(w, -1);
    out.push_back(0);
    EXPECT_EQ(sw_wide_dump_full(out.data(), out.size(), &w, &h, 0), 100 * 512);
    EXPECT_EQ(h, 512);
}

void* refuse(size_t, size_t) { return nullptr; }

TEST_F(SwWide, FailedAllocationLeavesNoImage) {
    psx::sw_set_buffer_allocator(refuse);
    sw_wide_configure(400, 40);
    sw_wide_set_target(0);
    sw_draw_flat_rect(0, 0, 10, 10, 0x7FFF);
    EXPECT_EQ(px(5, 5), 0x7FFF);
    std::vector<uint32_t> row(400);
    EXPECT_EQ(sw_render_wide_display(row.data(), 1600, 0, 0, 1), 0);
    psx::sw_set_buffer_allocator(nullptr);
}

// The feedback rectangle copies another image's pixels as semi-transparent texels.
TEST_F(SwWide, FeedbackRectangleCopiesFromAnotherImageOnly) {
    sw_wide_configure(400, 40);
    sw_wide_clear(320, 5, 1, 0x0010); // source image, row 5
    sw_wide_set_target(0);
    // Source x 320 of key 320 is image column 40; destination x -40 of key 0 is column 0.
    sw_wide_feedback_rect(320, 320, 5, -40, 20, 8, 1, 128, 128, 128, 0, -1);
    std::vector<uint32_t> img = dump(0);
    for (int x = 0; x < 10; ++x) ASSERT_EQ(img[20 * 400 + x], argb(x < 8 ? 0x8010 : 0)) << x;
    // The current image as its own source draws nothing.
    sw_wide_feedback_rect(0, -40, 20, -40, 30, 8, 1, 128, 128, 128, 0, -1);
    img = dump(0);
    EXPECT_EQ(img[30 * 400], argb(0));
    // Semi-transparency mode 1 adds onto what is there; the mode is restored afterwards.
    sw_set_semi_transparency(0, 2);
    sw_wide_clear(0, 40, 1, 0x0001);
    sw_wide_feedback_rect(320, 320, 5, -40, 40, 1, 1, 128, 128, 128, 1, 1);
    img = dump(0);
    EXPECT_EQ(img[40 * 400], argb(0x0011));
    sw_draw_flat_rect(600, 0, 1, 1, rgb15(4, 0, 0));
    EXPECT_EQ(px(600, 0), rgb15(4, 0, 0)) << "semi-transparency still off";
}

TEST_F(SwWide, FlatRectangleAcrossThePictureFillsTheMargins) {
    sw_wide_configure(400, 40);
    sw_wide_set_target(0);
    sw_draw_flat_rect(0, 3, 320, 1, 0x03E0);
    sw_draw_flat_rect(1, 4, 319, 1, 0x03E0);
    const std::vector<uint32_t> img = dump(0);
    EXPECT_EQ(img[3 * 400 + 0], argb(0x03E0));
    EXPECT_EQ(img[3 * 400 + 399], argb(0x03E0));
    EXPECT_EQ(img[4 * 400 + 40], argb(0));
    EXPECT_EQ(img[4 * 400 + 41], argb(0x03E0));
    EXPECT_EQ(img[4 * 400 + 359], argb(0x03E0));
    EXPECT_EQ(img[4 * 400 + 360], argb(0));
}

// A line left of the drawing area draws into the margin only.
TEST_F(SwWide, LinesReachTheMarginsPastTheDrawingArea) {
    sw_set_draw_area(0, 0, 319, 239);
    sw_wide_configure(400, 40);
    sw_wide_set_target(0);
    sw_draw_line(-30, 10, -21, 10, 0x7FFF);
    sw_draw_line(-30, 300, -21, 300, 0x7FFF);
    EXPECT_EQ(count_not(0), 0);
    const std::vector<uint32_t> img = dump(0);
    for (int x = 0; x < 40; ++x) ASSERT_EQ(img[10 * 400 + x], argb(x >= 10 && x <= 19 ? 0x7FFF : 0)) << x;
    EXPECT_EQ(img[300 * 400 + 15], argb(0)) << "rows stay inside the drawing area";
}

// The view shift moves everything; the clips keep columns at the edges free.
TEST_F(SwWide, ViewShiftAndClips) {
    sw_wide_configure(400, 40);
    sw_wide_set_target(0);
    sw_wide_set_view(1, 5, 3, 2);
    sw_draw_flat_rect(-50, 0, 500, 1, 0x001F);
    sw_draw_flat_rect(10, 1, 1, 1, 0x001F);
    const std::vector<uint32_t> img = dump(0);
    EXPECT_EQ(img[2], argb(0));
    EXPECT_EQ(img[3], argb(0x001F));
    EXPECT_EQ(img[397], argb(0x001F));
    EXPECT_EQ(img[398], argb(0));
    EXPECT_EQ(img[400 + 55], argb(0x001F));
    sw_wide_set_view(0, 5, 3, 2); // off: no shift, no clips
    sw_draw_flat_rect(10, 2, 1, 1, 0x001F);
    EXPECT_EQ(dump(0)[800 + 50], argb(0x001F));
}

// Backdrop art is stretched about the picture's centre: inner 320, factor 560 / 320, so x 0
// maps to -120 and 320 to 440 before the margin of 120 is added.
TEST_F(SwWide, BackdropStretchWidensTexturedRectangles) {
    for (int u = 0; u < 32; ++u) px(512 + u, 0) = static_cast<uint16_t>(0x8000 | u);
    sw_wide_configure(560, 120);
    sw_wide_set_target(0);
    gpu_ws_set_nw_phase_backdrop(1); // no phase-3 note yet: everything drawn is backdrop
    sw_draw_textured_rect(0, 0, 32, 1, 0, 0, 0, 0, tpage(8, 0, 2));
    std::vector<uint32_t> img = dump(0);
    // c = 160, k = 1.75: 0 -> -120, 32 -> round(160 - 224) = -64; columns 0-55, texel 32 m / 56.
    for (int x = 0; x < 58; ++x) ASSERT_EQ(img[x], argb(x < 56 ? static_cast<uint16_t>(x * 32 / 56) : 0)) << x;
    // Half again with a fixed percentage: k = 1.5, 0 -> -80, 32 -> -32.
    g_ws_bd_stretch_pct = 150;
    sw_draw_textured_rect(0, 1, 32, 1, 0, 0, 0, 0, tpage(8, 0, 2));
    img = dump(0);
    EXPECT_EQ(img[560 + 39], argb(0));
    EXPECT_EQ(img[560 + 40], argb(0));
    EXPECT_EQ(img[560 + 43], argb(2));
    EXPECT_EQ(img[560 + 87], argb(31));
    EXPECT_EQ(img[560 + 88], argb(0));
    // Switched off: drawn 1:1 at its place.
    g_ws_bd_stretch_on = 0;
    sw_draw_textured_rect(0, 2, 32, 1, 0, 0, 0, 0, tpage(8, 0, 2));
    img = dump(0);
    EXPECT_EQ(img[1120 + 120], argb(0));
    EXPECT_EQ(img[1120 + 121], argb(1));
    EXPECT_EQ(img[1120 + 151], argb(31));
    EXPECT_EQ(img[1120 + 152], argb(0));
}

// Precise positions go to the wide image as they are, never stretched.
TEST_F(SwWide, PreciseTrianglesUseTheirPositions) {
    sw_wide_configure(400, 40);
    sw_wide_set_target(0);
    gpu_ws_set_nw_phase_backdrop(1);
    // 10.75 -> 11 at scale 1, mapped to column 51.
    sw_set_precise_triangle(1, 10 * 65536 + 49152, 0, 30 * 65536, 0, 10 * 65536 + 49152, 10 * 65536);
    sw_draw_flat_triangle(10, 0, 30, 0, 10, 10, 0x001F);
    const std::vector<uint32_t> img = dump(0);
    EXPECT_EQ(img[50], argb(0));
    EXPECT_EQ(img[51], argb(0x001F));
    EXPECT_EQ(px(10, 0), 0x001F);
}

} // namespace
} // namespace psx::test
