// What the OpenGL renderer's wide mirroring asks of the widescreen enhancement, worked out
// from the configured mode, aspect and switches.
#include <gtest/gtest.h>

#include "enhance/widescreen.h"
#include "ws_fixture.h"

namespace {

// Checks the full-composite answer, the flat-backdrop answer, the gate counters and the stretch
// defaults, all of them global state that the base fixture resets around each test.
class WideMirrorAnswers : public ws_test::WsMachine {};

TEST_F(WideMirrorAnswers, FullCompositeOnlyInNativeWideWiderThanFourThirdsWithABackdrop) {
    // 5:4 is 1.25, narrower than 4:3 at 1.33. The rows that fail on aspect or mode have both
    // switches on, so the switches cannot be what makes them 0.
    const struct {
        int aw, ah, mode;
        bool flat, phase;
        int want;
    } cases[] = {
        {16, 9, GPU_WS_MODE_NATIVE_WIDE, true, false, 1},  {16, 9, GPU_WS_MODE_NATIVE_WIDE, false, true, 1},
        {16, 9, GPU_WS_MODE_NATIVE_WIDE, false, false, 0}, {4, 3, GPU_WS_MODE_NATIVE_WIDE, true, true, 0},
        {5, 4, GPU_WS_MODE_NATIVE_WIDE, true, true, 0},    {16, 9, GPU_WS_MODE_OFF, true, true, 0},
    };
    for (const auto& c : cases) {
        gpu_ws_configure(c.aw, c.ah, 0, 0, c.mode);
        gpu_ws_set_nw_flat_backdrop(c.flat);
        gpu_ws_set_nw_phase_backdrop(c.phase);
        EXPECT_EQ(gpu_ws_background_requires_full_composite(), c.want)
            << c.aw << ":" << c.ah << " mode " << c.mode << " flat " << c.flat << " phase " << c.phase;
    }
}

TEST_F(WideMirrorAnswers, FlatBackdropCountsOnlyInNativeWide) {
    // Set while the fixture is in projection mode and not repeated: the switch outlasts both mode
    // changes, and only the answer depends on the mode.
    gpu_ws_set_nw_flat_backdrop(1);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_OFF);
    EXPECT_EQ(gpu_ws_nw_flat_backdrop_enabled(), 0);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    EXPECT_EQ(gpu_ws_nw_flat_backdrop_enabled(), 1);
    gpu_ws_set_nw_flat_backdrop(0);
    EXPECT_EQ(gpu_ws_nw_flat_backdrop_enabled(), 0);
}

TEST_F(WideMirrorAnswers, GateSnapshotCopiesTheFrameCountsAndStartsAgain) {
    gpu_ws_set_nw_phase_backdrop(1); // before the phase-3 note every packet is backdrop
    for (int i = 0; i < 3; ++i) psx_ws_prim_in_backdrop(0);
    // The snapshot publishes the running count in g_dbg_match_n and restarts it from zero, so a
    // second one with no packets between reports 0.
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, 3u);
    EXPECT_EQ(g_dbg_match_tagged, 0u);
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, 0u);
}

TEST_F(WideMirrorAnswers, StretchSettingsStartAtTheirDefaults) {
    EXPECT_EQ(g_ws_bd_stretch_on, 1);
    EXPECT_EQ(g_ws_bd_phase_mode, 1);
    EXPECT_EQ(g_ws_bd_phase_thresh, 24);
    EXPECT_EQ(g_ws_bd_stretch_pct, 0);
    EXPECT_EQ(g_ws_tex_edge_pct, 0);
}

} // namespace
