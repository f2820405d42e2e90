// Precise triangles of a GTE-projected quad fetched from a packet in RAM: each vertex word's
// shadow went RTPT -> MFC2 -> SW, and both of the quad's triangles take what it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu_fixture.h"
#include "machine/gte/gte_precision.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_queries.h"
#include "render_gl/draw/pgxp_depth.h"

namespace {

using gpu_test::Call;
using gpu_test::g_rec;

constexpr uint32_t kPacket = 0x80010000u; // the command word; vertex k at kPacket + 4k

// One projected corner: the GTE's integer SX, SY and its 16.16 position before truncation.
struct Corner {
    int sx, sy;
    int32_t x, y;
    uint16_t z;
    uint32_t word() const { return (static_cast<uint32_t>(sy) & 0x7FFu) << 16 | (static_cast<uint32_t>(sx) & 0x7FFu); }
};

constexpr int32_t fx(int whole, int fraction_sixteenths) { return whole * 65536 + fraction_sixteenths * 4096; }

// Fractions by design in [0, 1): the GTE truncates. 0.75 and 0.9375 lie further than half a
// pixel from the integer.
const std::array<Corner, 4> kCorners{{
    {100, 50, fx(100, 12), fx(50, 4), 480}, // x + 0.75
    {140, 52, fx(140, 4), fx(52, 8), 500},  // x + 0.25, y + 0.5
    {102, 90, fx(102, 8), fx(90, 15), 520}, // y + 0.9375
    {141, 91, fx(141, 2), fx(91, 1), 540},  // x + 0.125, y + 0.0625
}};

using Vertex = std::tuple<int64_t, int64_t, int64_t>; // precise x, precise y, depth

class TrianglePreparation : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u});
        pgxp_set_enabled(1);
        ASSERT_EQ(pgxp_active(), 1);
        pgxp_set_position_fallback(0);
        gte_geometry_correction_set(1);
        gl_renderer_set_pgxp_depth(1);
    }
    void TearDown() override {
        gl_renderer_set_pgxp_depth(0);
        gte_geometry_correction_set(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_position_fallback(1);
        pgxp_set_enabled(0);
        gpu_set_gp0_source(psx::gpu::kNoSource);
        GpuTest::TearDown();
    }
    // RTPT's hand-over, MFC2 t0, SXY2, SW t0 into the packet, as the game moves a vertex.
    void store_projected(const Corner& c, uint32_t address) {
        pgxp_gte_push_sxy(c.x, c.y, c.z, c.word());
        ctx.gpr[8] = c.word();
        psx_pgxp_cop2(&ctx, 0x48087000u, c.word(), 0);        // MFC2 $8, $14
        psx_pgxp_store(&ctx, 0xAC080000u, address, c.word()); // SW $8, 0
    }
    // What each drawn triangle carried, per vertex (x, y, depth; depth -1 without one), sorted
    // so that only the pairing of position and depth counts.
    static std::vector<std::vector<Vertex>> triangles() {
        std::vector<std::vector<Vertex>> out;
        Call precise{"set_precise_triangle", {0, 0, 0, 0, 0, 0, 0}}, depth{"set_depth_triangle", {0, 0, 0, 0}};
        for (const Call& c : g_rec.calls) {
            if (c.op == precise.op) precise = c;
            if (c.op == depth.op) depth = c;
            if (c.op.rfind("draw_", 0) != 0) continue;
            std::vector<Vertex> tri;
            for (int i = 0; i < 3; ++i)
                tri.emplace_back(precise.args[0] ? precise.args[1 + 2 * i] : -1,
                                 precise.args[0] ? precise.args[2 + 2 * i] : -1,
                                 depth.args[0] ? depth.args[1 + i] : -1);
            std::sort(tri.begin(), tri.end());
            out.push_back(tri);
        }
        return out;
    }
};

// Both triangles of the quad (corners 0-1-2 and 1-2-3) carry every corner's depth. With the
// default tolerance of half a pixel, a corner whose fraction lies beyond it draws at its
// integer position; with the tolerance off it keeps its precise one.
TEST_F(TrianglePreparation, BothQuadTrianglesKeepEveryCornersDepthWhateverTheTolerance) {
    struct Case {
        float tolerance;
        std::array<bool, 4> precise_position;
    };
    const Case cases[] = {
        {0.5f, {false, true, false, true}},
        {-1.0f, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        pgxp_set_tolerance(c.tolerance);
        for (size_t k = 0; k < kCorners.size(); ++k) store_projected(kCorners[k], kPacket + 4u * (1u + k));
        g_rec = gpu_test::Recording{};
        gpu_set_gp0_source(kPacket);
        gp0({0x28000000u | 0x00C000u, kCorners[0].word(), kCorners[1].word(), kCorners[2].word(), kCorners[3].word()});
        gpu_set_gp0_source(psx::gpu::kNoSource);

        const auto expect = [&](std::initializer_list<int> corners) {
            std::vector<Vertex> tri;
            for (int k : corners) {
                const Corner& v = kCorners[static_cast<size_t>(k)];
                const bool exact = c.precise_position[static_cast<size_t>(k)];
                tri.emplace_back(exact ? v.x : v.sx * 65536, exact ? v.y : v.sy * 65536, v.z);
            }
            std::sort(tri.begin(), tri.end());
            return tri;
        };
        EXPECT_EQ(triangles(), (std::vector<std::vector<Vertex>>{expect({0, 1, 2}), expect({1, 2, 3})}));
    }
}

} // namespace
