// The renderer interface's own work: HD-texture observation ranges, invalidation and
// upload tracking, and the answers of empty optional slots.
#include <gtest/gtest.h>

#include <vector>

#include "gpu_fixture.h"
#include "hdassets/hd_textures.h"

namespace {

// The box is kept by value because the callback receives it only through a pointer.
struct Observed {
    uint16_t page, clut_x, clut_y;
    GpuHdTexelBox box;
};
struct HdLog {
    std::vector<Observed> observed;
    std::vector<std::vector<int>> invalidated, uploads;
} g_hd;

// The callbacks capture nothing, so they reach the log through the global g_hd, which SetUp has to
// clear for each test.
const psx::hd::TestSession kSession = {
    1,
    1,
    [](int x, int y, int w, int h) {
        g_hd.invalidated.push_back({x, y, w, h});
    },
    nullptr,
    [](int x, int y, int w, int h, const uint16_t*) {
        g_hd.uploads.push_back({x, y, w, h});
    },
    nullptr,
    nullptr,
    [](uint16_t page, uint16_t cx, uint16_t cy, const GpuHdTexelBox* box, uint32_t, int) {
        g_hd.observed.push_back({page, cx, cy, *box});
    },
};

class GpuRenderer : public gpu_test::GpuTest {
  protected:
    GpuRendererBackend table = gpu_test::recording_backend();
    void SetUp() override {
        GpuTest::SetUp();
        // These draws do nothing, so what a test sees in g_hd comes from the interface's own
        // tracking and not from drawing.
        table.draw_textured_triangle = [](int, int, int, int, int, int, int, int, int, int, int, int, uint64_t) {};
        table.draw_textured_rect = [](int, int, int, int, int, int, uint16_t, uint16_t, uint16_t) {};
        table.draw_flat_rect = [](int, int, int, int, uint16_t) {};
        psx::gr_use_table_for_tests(nullptr, 0);
        psx::gr_use_table_for_tests(&table, GR_BACKEND_SOFTWARE);
        // The log is emptied before the session is attached, so indices such as observed[0] count
        // from the test's own first call.
        g_hd = HdLog{};
        psx::hd::set_test_session(&kSession);
    }
    void TearDown() override {
        // The session is detached before the base teardown, so whatever that does is no longer
        // logged.
        psx::hd::set_test_session(nullptr);
        GpuTest::TearDown();
    }
};

TEST_F(GpuRenderer, TriangleObservationTrimsTheEdgeNeverSampled) {
    // The corners map texels to pixels one to one, with u running from 0 to 10. The pixel column
    // at x = 10 is the excluded right edge, so the last texel sampled is 9.
    gr_draw_textured_triangle(0, 0, 0, 0, 10, 0, 10, 0, 10, 10, 10, 10, 0x40, 7, 0x105);
    ASSERT_EQ(g_hd.observed.size(), 1u);
    EXPECT_EQ(g_hd.observed[0].box.u_min, 0);
    EXPECT_EQ(g_hd.observed[0].box.u_max, 9);
    EXPECT_EQ(g_hd.observed[0].page, 0x105);
    EXPECT_EQ(g_hd.observed[0].clut_x, 0x40);
    gr_set_perspective_triangle(1, 1.0f, 2.0f, 3.0f); // perspective: no trimming
    gr_draw_textured_triangle(0, 0, 0, 0, 10, 0, 10, 0, 10, 10, 10, 10, 0, 0, 0);
    EXPECT_EQ(g_hd.observed[1].box.u_max, 10);
    gr_draw_textured_triangle(0, 0, 0, 0, 10, 0, 10, 0, 10, 10, 10, 10, 0, 0, 0); // disarmed after a triangle
    EXPECT_EQ(g_hd.observed[2].box.u_max, 9);
}

TEST_F(GpuRenderer, RectangleObservationWrapsAtTheTexturePage) {
    // Sixteen texels from 240 end at 240 + 15 = 255 and still fit. From 250 they would end at 265
    // and wrap round to 9, so the box widens to the whole row, 0 to 255. Vertically, 8 + 4 - 1
    // gives 11.
    gr_draw_textured_rect(0, 0, 16, 4, 240, 8, 0, 0, 0);
    gr_draw_textured_rect(0, 0, 16, 4, 250, 8, 0, 0, 0);
    ASSERT_EQ(g_hd.observed.size(), 2u);
    EXPECT_EQ(g_hd.observed[0].box.u_min, 240);
    EXPECT_EQ(g_hd.observed[0].box.u_max, 255);
    EXPECT_EQ(g_hd.observed[0].box.v_max, 11);
    EXPECT_EQ(g_hd.observed[1].box.u_min, 0);
    EXPECT_EQ(g_hd.observed[1].box.u_max, 255);
}

TEST_F(GpuRenderer, DrawsInvalidateTheirBoxAndEmptyRectanglesNothing) {
    gr_draw_flat_rect(10, 20, 5, 3, 0);
    gr_draw_flat_rect(10, 20, 0, 3, 0);
    ASSERT_EQ(g_hd.invalidated.size(), 1u);
    EXPECT_EQ(g_hd.invalidated[0], (std::vector<int>{10, 20, 5, 3}));
}

TEST_F(GpuRenderer, UploadCommitIsTrackedOnce) {
    // The packet uploads 2 x 1 pixels to (8, 9). Two 16-bit pixels fill one data word, so the
    // fourth word completes the transfer.
    gp0({0xA0000000u, 8u | (9u << 16), 2u | (1u << 16), 0x00020001u});
    ASSERT_EQ(g_hd.uploads.size(), 1u);
    EXPECT_EQ(g_hd.uploads[0], (std::vector<int>{8, 9, 2, 1}));
}

TEST_F(GpuRenderer, EmptyOptionalSlotsAnswerZero) {
    table.render_wide_display = nullptr;
    EXPECT_EQ(gr_wide_supported(), 0);
    EXPECT_EQ(gr_render_wide_display(nullptr, 0, 0, 0, 0), 0);
    // Starting from 7 shows that the call writes zero to the cost itself and does not just leave
    // it alone.
    uint32_t cost = 7;
    EXPECT_EQ(gr_draw_source_block(nullptr, &cost), 0);
    EXPECT_EQ(cost, 0u);
    psx::gr_use_table_for_tests(nullptr, 0);
    // With the test table removed, the answer follows the software backend, so the expected value
    // is taken from its slot.
    EXPECT_EQ(gr_wide_supported(), SW_BACKEND.render_wide_display ? 1 : 0);
}

} // namespace
