// Backdrops at native wide 16:9 on a 320-pixel display: the offset per side is
// (12 x 320 + 36) / 72 = 53, so the margin is 53 too.
#include <gtest/gtest.h>

#include "enhance/backdrop.h"
#include "enhance/cull_evaluations.h"
#include "enhance/widescreen.h"
#include "machine/cpu/sites/widescreen_sites.h"
#include "ws_fixture.h"

namespace {

// Puts the machine in native wide 16:9 before each test and stops if the margin is not 53, since
// the expected numbers below are worked from it. Tests change the mode and hooks through the same
// global settings the backdrop functions read, so the order of calls within a test matters.
class Backdrop : public ws_test::WsMachine {
  protected:
    void SetUp() override {
        WsMachine::SetUp();
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
        ASSERT_EQ(psx_ws_x_margin(), 53);
    }
};

TEST_F(Backdrop, XIsSpreadOverTheWiderPicture) {
    EXPECT_EQ(psx_ws_backdrop_x(160), 160) << "the centre stays";
    EXPECT_EQ(psx_ws_backdrop_x(100), 80); // 160 + (100 - 160) x 426 / 320 = 160 - 79.875
    // 160 - 160 x 426 / 320 = -53, the left edge of the picture, where 426 is 320 + 2 x 53.
    EXPECT_EQ(psx_ws_backdrop_x(0), -53);
    gpu_ws_configure(4, 3, 0, 0, GPU_WS_MODE_OFF);
    EXPECT_EQ(psx_ws_backdrop_x(100), 100);
}

TEST_F(Backdrop, AutomaticValuesMoveByTheirMode) {
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 320), 100) << "automatic backdrop off";
    gpu_ws_set_auto_hooks(0, 1);
    EXPECT_EQ(psx_ws_backdrop_preload(), 1);
    EXPECT_NE(g_psx_ws_hooks.backdrop_preload, nullptr);
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 320), 100) << "fixed offset 0";
    gpu_ws_set_adaptive_backdrop_preload(1);
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 320), 153) << "ceil(320 x 53 / 320)";
    // The second argument picks the direction, 1 adding and 0 subtracting, and a negative extent
    // counts by its size: 100 - 53 = 47.
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, -320), 47);
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, 100), 83) << "ceil(100 x 53 / 320) = 17";
    EXPECT_EQ(psx_ws_backdrop_value(10, 0, 320), 0) << "clamped at 0";
    EXPECT_EQ(psx_ws_backdrop_value(32760, 1, 320), 32767) << "clamped at 32767";
    // Mode -1 sends the value to the end of its range, whatever the extent.
    gpu_ws_set_backdrop_margin_mode(-1);
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, 320), 0);
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 320), 32767);
    // A positive mode is a fixed offset and wins over the adaptive one, which is still on: 100 +
    // 7, not 100 + 53.
    gpu_ws_set_backdrop_margin_mode(7);
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 320), 107);

    // Compiled code's calls are noted in the ring; the interpreter notes its own.
    const uint32_t before = g_ws_backdrop_ring_seq;
    // The flag lasts for one call, which clears it and leaves the ring alone, so the next call is
    // noted again.
    g_ws_bd_from_interp = 1;
    psx_ws_backdrop_value(100, 1, 320);
    EXPECT_EQ(g_ws_backdrop_ring_seq, before);
    EXPECT_EQ(g_ws_bd_from_interp, 0u);
    psx_ws_backdrop_value(100, 1, -320);
    ASSERT_EQ(g_ws_backdrop_ring_seq, before + 1);
    // The sequence number keeps counting and is masked to a slot, so the value from before the
    // call finds the new entry.
    const WsBackdropRingEntry& e = g_ws_backdrop_ring[before & (WS_BACKDROP_RING_ENTRIES - 1)];
    EXPECT_EQ(e.kind, 2u);
    EXPECT_EQ(e.extent, 320);
    EXPECT_EQ(e.value_in, 100);
    EXPECT_EQ(e.value_out, 107);
}

} // namespace
