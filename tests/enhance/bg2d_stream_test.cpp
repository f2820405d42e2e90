// 2D background column streaming at 16:9 on a 320-pixel display, native wide: the offset E
// is (12 x 320 + 36) / 72 = 53 pixels per side, so a centred camera reveals
// ceil(53 / 16) = 4 extra columns on the left and (53 + 15) >> 4 = 4 on the right.
#include <gtest/gtest.h>

#include "enhance/bg2d_stream.h"
#include "enhance/widescreen.h"
#include "gpu/seams/enhance.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "ws_fixture.h"

namespace {

constexpr uint32_t kLayerBase = 0x80030000u;
constexpr uint32_t kRingBase = 0x80040000u;
constexpr uint32_t kMapWidth = 0x80031000u;
constexpr uint32_t kMapStride = 0x80031004u;
constexpr uint32_t kBlockMaps = 0x80032000u;
constexpr uint32_t kTiles = 0x80034000u;

class Bg2dStream : public ws_test::WsMachine {
  protected:
    void SetUp() override {
        WsMachine::SetUp();
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
        ASSERT_EQ(ws_nw_configured_offset(), 53);
        gpu_ws_bg2d_configure(kLayerBase, kRingBase, kMapWidth, kMapStride, 64, 1, 84, 1000);
    }
    // Layer 0 at (x, y) over map blocks lo..hi, no parent.
    static void layer(int16_t x, int16_t y, uint8_t lo, uint8_t hi) {
        psx_write_half(kLayerBase + 10, static_cast<uint16_t>(x));
        psx_write_half(kLayerBase + 14, static_cast<uint16_t>(y));
        psx_write_byte(kLayerBase + 77, lo);
        psx_write_byte(kLayerBase + 78, hi);
        psx_write_byte(kLayerBase + 82, 0xFF);
    }
    // A four-block-wide map: block column 0 shows block 2, whose top-left tile is 0x1234;
    // every other tile is 0.
    static void map() {
        psx_write_byte(kMapWidth, 4);
        psx_write_half(kMapStride, 0);
        psx_write_word(0x1F800004u, kBlockMaps);
        psx_write_word(0x1F800008u, kTiles);
        psx_write_byte(kBlockMaps + 0, 2);
        psx_write_byte(kBlockMaps + 1, 3);
        psx_write_half(kTiles + 2 * 512, 0x1234);
    }
    static uint32_t ring(int col, int row) { return kRingBase + static_cast<uint32_t>(row) * 128u + col * 2u; }
    static void fill_ring(uint16_t v) {
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 64; ++c) psx_write_half(ring(c, r), v);
    }
};

TEST_F(Bg2dStream, CentredCameraStreamsFourMoreColumnsEachSide) {
    EXPECT_EQ(psx_ws_bg2d_cols(21), 29);
    EXPECT_EQ(psx_ws_bg2d_startx(100), 36);
    EXPECT_EQ(psx_ws_bg2d_stream_left(100), 36);
    EXPECT_EQ(psx_ws_bg2d_stream_right(100), 164);
    EXPECT_EQ(psx_ws_bg2d_startcol(5, 63), 1);
    EXPECT_EQ(psx_ws_bg2d_startcol(2, 63), 62);
    EXPECT_EQ(psx_ws_bg2d_startcol(2, 127), 126);
    EXPECT_EQ(psx_ws_ktr6_bg_cols(21), 29);
    EXPECT_EQ(psx_ws_ktr6_bg_startcol(2), 62);
    EXPECT_EQ(psx_ws_ktr6_bg_startx(100), 36);
    EXPECT_EQ(psx_ws_ktr6_bg_stream_left(100), 36);
    EXPECT_EQ(psx_ws_ktr6_bg_stream_right(100), 164);
    EXPECT_EQ(psx_ws_ktr6_bg_bufbase(0x80012345u), 0x80012345u);
    EXPECT_EQ(psx_ws_bg2d_undercap(1200, 900), 0) << "cap 1000 with widening";
    EXPECT_EQ(psx_ws_bg2d_undercap(950, 900), 1);
    EXPECT_EQ(psx_ws_ktr6_bg_undercap(999), 1);
    EXPECT_EQ(psx_ws_ktr6_bg_undercap(1000), 0);
}

// The listed streaming sites through the site decisions the interpreter and compiled code ask:
// each takes what its instruction computed; the cap compare its own operands.
TEST_F(Bg2dStream, ListedSitesWidenTheResultOfTheirInstruction) {
    const uint32_t sites[7] = {0x80012070u, 0x80012080u, 0x80012088u, 0x8001208Cu,
                               0x80012090u, 0x80012094u, 0x80012064u};
    gpu_ws_bg2d_set_sites(sites, 7);
    EXPECT_NE(g_ws_alu_sites_live, 0u);
    EXPECT_NE(ws_word_has_site_hooks(0x24020015u), 0) << "ADDIU runs where the sites are asked";
    CPUState cpu{};
    struct Case {
        const char* what;
        uint32_t got, want;
    } const cases[] = {
        {"count: 21 and 4 a side", ws_addi_site(0x80012070u, 0x24020015u, 21), 29},
        {"count, KSEG1 alias", ws_addi_site(0xA0012070u, 0x24020015u, 21), 29},
        {"start column", ws_and_site(0x80012080u, 0x00851024u, 5, 63, 5), 1},
        {"start column wraps in the ring", ws_and_site(0x80012080u, 0x00851024u, 2, 63, 2), 62},
        {"start x", ws_subu_site(0x80012088u, 0x00041023u, 7, uint32_t(-7)), uint32_t(-71)},
        {"stream left", ws_addi_site(0x8001208Cu, 0x24820000u, 100), 36},
        {"stream right", ws_addi_site(0x80012090u, 0x24820150u, 100), 164},
        {"buffer base as it was", ws_ori_site(0x80012094u, 0x34820000u, 0x1234u), 0x1234u},
        {"packets 25 under the widened cap", ws_slt_site(&cpu, 0x80012064u, 0x0085102Au, 25, 24, 0), 1},
        {"packets 1000 at the widened cap", ws_slt_site(&cpu, 0x80012064u, 0x0085102Au, 1000, 24, 1), 0},
        {"an instruction no site lists", ws_addi_site(0x80012074u, 0x24020015u, 21), 21},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    gpu_ws_bg2d_set_sites(nullptr, 0);
    EXPECT_EQ(ws_addi_site(0x80012070u, 0x24020015u, 21), 21u) << "no sites: the console's result";
}

TEST_F(Bg2dStream, WithoutWideningEveryFunctionGivesTheGamesValue) {
    struct Case {
        const char* name;
        void (*setup)();
    } cases[] = {
        {"mode 1", [] { gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION); }},
        {"held at 4:3", [] { gpu_ws_set_full_2d(0); }},
        {"host arena", [] { gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.setup();
        EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
        EXPECT_EQ(psx_ws_bg2d_startx(100), 100);
        EXPECT_EQ(psx_ws_bg2d_stream_left(100), 100);
        EXPECT_EQ(psx_ws_bg2d_stream_right(100), 100);
        EXPECT_EQ(psx_ws_bg2d_startcol(70, 63), 6) << "only masked";
        EXPECT_EQ(psx_ws_ktr6_bg_startcol(70), 6);
        EXPECT_EQ(psx_ws_bg2d_undercap(950, 900), 0);
        EXPECT_EQ(psx_ws_bg2d_undercap(899, 900), 1);
    }
}

TEST_F(Bg2dStream, GetViewOnlyWhileWidened) {
    int32_t v[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(gpu_ws_bg2d_get_view(0, v), 320);
    EXPECT_EQ(v[0], 53);
    EXPECT_EQ(v[1], 53);
    EXPECT_EQ(v[2], 0);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    int32_t untouched[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(gpu_ws_bg2d_get_view(0, untouched), 0);
    EXPECT_EQ(untouched[0], -1);
}

// The camera's own view would show 53 pixels left of x = 0; a layer whose map starts there
// pins the reveal to its edges: all 106 on the right at the map's left end, all on the left
// at its right end (map 0..512, camera 192..512).
TEST_F(Bg2dStream, LayerViewIsPinnedToTheMapEdges) {
    gpu_ws_set_manual_view_anchor(1, 0);
    struct Case {
        int16_t x;
        int32_t left, right, shift;
    } cases[] = {{0, 0, 106, -53}, {100, 53, 53, 0}, {192, 106, 0, 53}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        layer(c.x, 0, 0, 1);
        gpu_ws_bg2d_begin_view_layer(0, 0x80050000u, 1);
        gpu_ws_bg2d_end_view_layer(0, 0x80050100u);
        const psx::ws::ViewRange& r = psx::ws::view_range(0);
        EXPECT_EQ(r.start, 0x00050000u);
        EXPECT_EQ(r.end, 0x00050100u);
        EXPECT_EQ(r.view[0], c.left);
        EXPECT_EQ(r.view[1], c.right);
        EXPECT_EQ(r.view[2], c.shift);
    }
}

TEST_F(Bg2dStream, RefillClearsColumnsLeftOfTheMapAndFillsTheRest) {
    map();
    layer(0, 0, 0, 1);
    fill_ring(0xEEEE);
    gpu_ws_ktr6_set_freshfix(1);
    EXPECT_EQ(gpu_ws_ktr6_freshfix_get(), 1);
    EXPECT_EQ(psx_ws_ktr6_bg_cols(21), 29);
    // Columns -64..384: the four left of 0 cleared, 25 filled from the map.
    EXPECT_EQ(gpu_ws_ktr6_refill_cols(), 25);
    // x = -16 lands in ring column 63: 17 rows cleared to tile 0 (y is 0), the 18th left.
    for (int r = 0; r < 17; ++r) EXPECT_EQ(psx_read_half_raw(ring(63, r)), 0u) << r;
    EXPECT_EQ(psx_read_half_raw(ring(63, 17)), 0xEEEEu);
    EXPECT_EQ(psx_read_half_raw(ring(0, 0)), 0x1234u);
    EXPECT_EQ(psx_read_half_raw(ring(0, 1)), 0u);
    EXPECT_EQ(psx_read_half_raw(ring(30, 0)), 0xEEEEu) << "x = 480 is past the streamed columns";
}

TEST_F(Bg2dStream, ValidationComparesTheRingWithTheMap) {
    map();
    layer(0, 0, 0, 1);
    fill_ring(0);
    gpu_ws_ktr6_set_freshfix(1);
    psx_ws_bg2d_cols(21);
    int mismatches = -1;
    // Ring columns 0..1008 from x = 0; blocks 0 and 1 hold the 32 below 512, 18 rows each.
    EXPECT_EQ(gpu_ws_ktr6_validate(&mismatches), 32 * 18);
    EXPECT_EQ(mismatches, 0);
    psx_write_half(ring(0, 0), 0);
    EXPECT_EQ(gpu_ws_ktr6_validate(&mismatches), 32 * 18);
    EXPECT_EQ(mismatches, 1);
}

TEST_F(Bg2dStream, NoRefillWithAHostArenaOrWithoutTheFix) {
    map();
    layer(0, 0, 0, 1);
    fill_ring(0xEEEE);
    psx_ws_bg2d_cols(21);
    EXPECT_EQ(gpu_ws_ktr6_refill_cols(), 0);
    EXPECT_EQ(psx_read_half_raw(ring(0, 0)), 0xEEEEu);
    gpu_ws_ktr6_set_freshfix(1);
    gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
    s_frame_count += 1;
    EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
    EXPECT_EQ(gpu_ws_ktr6_refill_cols(), 0);
    EXPECT_EQ(psx_read_half_raw(ring(0, 0)), 0xEEEEu);
}

TEST_F(Bg2dStream, ARingSizeThatIsNotAPowerOfTwoIsIgnored) {
    map();
    layer(0, 0, 0, 1);
    fill_ring(0);
    gpu_ws_ktr6_set_freshfix(1);
    for (uint32_t bad : {0u, 48u}) {
        gpu_ws_bg2d_configure(kLayerBase, kRingBase, kMapWidth, kMapStride, bad, 1, 84, 1000);
        s_frame_count += 1;
        // Still the 64-column ring: the same refill and check as with it configured.
        EXPECT_EQ(psx_ws_ktr6_bg_cols(21), 29) << bad;
        EXPECT_EQ(gpu_ws_ktr6_refill_cols(), 25) << bad;
        int mismatches = -1;
        EXPECT_EQ(gpu_ws_ktr6_validate(&mismatches), 32 * 18) << bad;
        EXPECT_EQ(mismatches, 0) << bad;
    }
}

} // namespace
