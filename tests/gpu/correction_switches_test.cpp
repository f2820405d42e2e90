// The correction switches keep PGXP tracking in step, and texture-triangle preparation
// turns precise depths into perspective weights or counts why it could not.
#include <gtest/gtest.h>

#include "enhance/widescreen.h"
#include "gpu/correction_switches.h"
#include "gpu/gpu_state.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu_fixture.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/gte/precision_queries.h"
#include "machine/seams/render.h"

namespace {

using gpu_test::Call;
using gpu_test::g_rec;
using psx::gpu::g_gpu;

// Depths by vertex word; 0 means no record.
uint16_t g_depth_of[4];

// Stands in for the precision lookup. The low two bits of the vertex word pick the depth and the
// address is ignored. A depth of 0 returns 0 and leaves the outputs alone.
int lookup_depth(uint32_t, uint32_t word, int32_t* precise_x, GtePrecisionRecord* record, uint16_t* depth) {
    const uint16_t d = g_depth_of[word & 3];
    if (!d) return 0;
    *precise_x = 0;
    record->y = 0;
    *depth = d;
    return 1;
}

// Feeds triangle preparation with chosen depths and undoes each switch afterwards, because the
// switches are globals that outlive a test.
class CorrectionSwitches : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        psx::gte::precision_lookup_for_tests(lookup_depth);
    }
    void TearDown() override {
        // Null removes the test lookup, so later tests in the same process do not get depths from
        // g_depth_of.
        psx::gte::precision_lookup_for_tests(nullptr);
        gpu_texture_correction_set(0);
        gpu_ws_set_precise_nclip(0);
        psx_mod_set_native_wide_projection_correction(0);
        psx_mod_set_render_projective(0);
        // Closes a scope that a test may have left open. Ending one that is not open does no harm.
        gpu_render_projective_end();
        g_psx_render_pass_active = 0;
        GpuTest::TearDown();
    }
    // A textured triangle's words with vertex words 1, 2, 3 at indexes 1, 3, 5, from a packet.
    static void textured_command() {
        // The vertices sit at the odd indexes, which is why the tests pass 1, 3, 5. Their values
        // 1, 2 and 3 are also the indexes into g_depth_of.
        const uint32_t words[7] = {0x24808080u, 1, 0, 2, 0, 3, 0};
        std::copy(std::begin(words), std::end(words), g_gpu.gp0_cmd_buf);
        // Any address other than kNoSource makes the command count as coming from a packet.
        // Without one, preparation stops before it looks up depths.
        g_gpu.gp0_cmd_source_addr = 0x80040000u;
    }
    // Fetches the five counters together and returns one of them, chosen by the enum below.
    static uint64_t stat(int which) {
        uint64_t v[5] = {};
        gpu_texture_correction_stats(&v[0], &v[1], &v[2], &v[3], &v[4]);
        return v[which];
    }
};

// The order must match the arguments of gpu_texture_correction_stats, since these names index the
// array filled there.
enum { kCalls, kSuccesses, kOff, kNoPacket, kMissing };

TEST_F(CorrectionSwitches, PerspectiveWeightsAreInverseDepthsOverTheLargest) {
    gpu_texture_correction_set(1);
    textured_command();
    // The nearest vertex gets the full weight: 100 / 200 = 0.5 and 100 / 400 = 0.25, recorded in
    // thousandths. The leading 1 says that perspective is on.
    g_depth_of[1] = 100, g_depth_of[2] = 200, g_depth_of[3] = 400;
    prepare_texture_triangle(1, 3, 5);
    // 1/100, 1/200, 1/400 over 1/100.
    EXPECT_EQ(g_rec.of("set_perspective_triangle").back(), (Call{"set_perspective_triangle", {1, 1000, 500, 250}}));
    // Compared with 1 outright and not with an earlier reading, so the counter must stand at zero
    // before this triangle.
    EXPECT_EQ(stat(kSuccesses), 1u);
}

TEST_F(CorrectionSwitches, OneVertexWithoutDepthSetsNoPerspective) {
    gpu_texture_correction_set(1);
    textured_command();
    g_depth_of[1] = 100, g_depth_of[2] = 0, g_depth_of[3] = 400;
    // Read beforehand so that the checks below measure only what this one triangle adds.
    const uint64_t calls = stat(kCalls), missing = stat(kMissing), successes = stat(kSuccesses);
    prepare_texture_triangle(1, 3, 5);
    // The renderer is still called, exactly once and with zeros, so weights from an earlier
    // triangle cannot carry over.
    EXPECT_EQ(g_rec.of("set_perspective_triangle"), (std::vector<Call>{{"set_perspective_triangle", {0, 0, 0, 0}}}));
    EXPECT_EQ(stat(kCalls), calls + 1);
    EXPECT_EQ(stat(kMissing), missing + 1);
    EXPECT_EQ(stat(kSuccesses), successes);
}

TEST_F(CorrectionSwitches, PerspectiveCountersSayWhyNothingWasTried) {
    textured_command();
    // All depths are present, so the only things left to stop the correction are the switch and
    // then the missing packet.
    g_depth_of[1] = g_depth_of[2] = g_depth_of[3] = 100;
    const uint64_t off = stat(kOff), no_packet = stat(kNoPacket);
    prepare_texture_triangle(1, 3, 5);
    EXPECT_EQ(stat(kOff), off + 1);
    gpu_texture_correction_set(1);
    g_gpu.gp0_cmd_source_addr = psx::gpu::kNoSource;
    prepare_texture_triangle(1, 3, 5);
    EXPECT_EQ(stat(kNoPacket), no_packet + 1);
    // Neither attempt may turn perspective on: the first argument is 0 in each recorded call.
    for (const Call& c : g_rec.of("set_perspective_triangle")) EXPECT_EQ(c.args[0], 0);
}

TEST_F(CorrectionSwitches, PgxpFollowsTheSwitchesThatReadIt) {
    gpu_texture_correction_set(1);
    EXPECT_TRUE(psx::pgxp::enabled());
    gpu_texture_correction_set(0);
    EXPECT_FALSE(psx::pgxp::enabled());
    // Precise NCLIP keeps it on when texture correction goes off.
    gpu_ws_set_precise_nclip(1);
    // Texture correction goes on and off again while precise NCLIP stays set. Tracking must depend
    // on whether any user remains, not on the last switch moved.
    gpu_texture_correction_set(1);
    gpu_texture_correction_set(0);
    EXPECT_TRUE(psx::pgxp::enabled());
    gpu_ws_set_precise_nclip(0);
    EXPECT_FALSE(psx::pgxp::enabled());
    // Native-wide correction alone: tracking and projections on, its count restarted.
    psx_mod_set_native_wide_projection_correction(1);
    EXPECT_TRUE(psx::pgxp::enabled());
    EXPECT_EQ(pgxp_projection_tracking(), 1);
    // Seeded with a value other than 0, so that the check shows the count was really written.
    uint64_t restored = 99;
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(&restored), 1);
    EXPECT_EQ(restored, 0u);
    psx_mod_set_native_wide_projection_correction(0);
    EXPECT_FALSE(psx::pgxp::enabled());
    EXPECT_EQ(pgxp_projection_tracking(), 0);
}

TEST_F(CorrectionSwitches, ProjectiveScopeOpensOnceAndClosesOnce) {
    g_psx_render_pass_active = 1;
    EXPECT_EQ(gpu_render_projective_begin(), 1); // switch off: nothing to open
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
    psx_mod_set_render_projective(1);
    EXPECT_EQ(pgxp_projection_tracking(), 1);
    // Beginning twice does not nest: the single end further down closes the scope.
    EXPECT_EQ(gpu_render_projective_begin(), 1);
    EXPECT_EQ(gpu_render_projective_begin(), 1);
    EXPECT_EQ(gpu_render_projective_enabled(), 1);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(gpu_render_projective_enabled(), 0); // only inside a render pass
    // The pass flag only hides the scope and does not close it. It goes back on here so that the
    // zero after the end call comes from the closing and not from the flag.
    g_psx_render_pass_active = 1;
    gpu_render_projective_end();
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
    gpu_render_projective_end();
    EXPECT_EQ(gpu_render_projective_enabled(), 0);
}

// Holds for the renderer this fixture installs, which is not OpenGL.
TEST_F(CorrectionSwitches, TextureBanksNeedOpenGl) { EXPECT_EQ(psx_mod_texture_banks_supported(), 0); }

} // namespace
