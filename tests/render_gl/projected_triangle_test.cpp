// Projected triangles: clipped in homogeneous coordinates against w >= 1 and the drawing
// area's planes, then drawn as a fan. The clipped polygons are worked by hand.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pgxp_fixture.h"
#include "render_gl/draw/projected_triangles.h"
#include "support/temp_dir.h"

namespace {

using pgxp_test::PgxpGl;
namespace g = psx::gl;
namespace fs = std::filesystem;

// Vertex 2 lies behind w = 1; u, v and the colour ride along.
const double kBehind[3][8] = {
    {20, 20, 2, 0, 0, 1, 0, 0},
    {60, 20, 2, 30, 0, 0, 1, 0},
    {5, 15, 0.5, 0, 30, 0, 0, 1},
};

TEST(ProjectedClip, AVertexBehindWOneLeavesAQuadrilateral) {
    double out[16][8];
    const int n = g::clip_projected(kBehind, 3, -1, 1025, -1, 512, out, 16);
    ASSERT_EQ(n, 4);
    // Edge 2 -> 0 crosses w = 1 at t = 1/3, edge 1 -> 2 at t = 2/3.
    const double want[4][8] = {
        {10, 50.0 / 3, 1, 0, 20, 1.0 / 3, 0, 2.0 / 3},
        {20, 20, 2, 0, 0, 1, 0, 0},
        {60, 20, 2, 30, 0, 0, 1, 0},
        {70.0 / 3, 50.0 / 3, 1, 10, 20, 0, 1.0 / 3, 2.0 / 3},
    };
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[i][k], want[i][k], 1e-9) << "vertex " << i << " value " << k;
}

TEST(ProjectedClip, APlaneThatLeavesNoVertexLeavesNothing) {
    const double behind[3][8] = {{1, 1, 0.5}, {2, 1, 0.2}, {1, 2, 0.9}};
    double out[16][8];
    EXPECT_EQ(g::clip_projected(behind, 3, -1, 1025, -1, 512, out, 16), 0);
    // Wholly right of x <= 1025 w.
    const double right[3][8] = {{3000, 10, 2}, {3100, 10, 2}, {3000, 40, 2}};
    EXPECT_EQ(g::clip_projected(right, 3, -1, 1025, -1, 512, out, 16), 0);
}

TEST(ProjectedClip, TheLeftPlaneCutsAtItsOwnW) {
    // x >= -1 * w: the edge from (-10, w 2) to (10, w 2) crosses at x = -2.
    const double tri[3][8] = {{-10, 10, 2}, {10, 10, 2}, {10, 30, 2}};
    double out[16][8];
    const int n = g::clip_projected(tri, 3, -1, 1025, -1, 512, out, 16);
    ASSERT_EQ(n, 4);
    double least = 1e9;
    for (int i = 0; i < n; ++i) least = std::min(least, out[i][0] / out[i][2]);
    EXPECT_NEAR(least, -1.0, 1e-9);
}

TEST_F(PgxpGl, ProjectedTrianglesNeedAWideTargetOrAPass) {
    EXPECT_EQ(gl_renderer_projective_supported(), 0) << "no context";
    start();
    EXPECT_EQ(gl_renderer_projective_supported(), 0) << "no wide target, no render pass";
}

TEST_F(PgxpGl, AClippedQuadrilateralIsDrawnAsTwoTrianglesAndAClippedAwayOneAsNone) {
    start();
    const uint64_t before = g::s_batch_counters.tex_triangles;
    gl_renderer_draw_projected_triangle(kBehind[0], kBehind[1], kBehind[2], 0, 0, 480, 1, -1, 1);
    EXPECT_EQ(g::s_batch_counters.tex_triangles, before + 2);
    const double gone[3][8] = {{1, 1, 0.5}, {2, 1, 0.2}, {1, 2, 0.9}};
    gl_renderer_draw_projected_triangle(gone[0], gone[1], gone[2], 0, 0, 480, 1, -1, 1);
    EXPECT_EQ(g::s_batch_counters.tex_triangles, before + 2);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The triangle log is written only while its ".on" file exists; projected triangles are
// logged as textured, never depth-tested, opaque, without depth; plain triangles too.
TEST_F(PgxpGl, TheTriangleLogFollowsItsOnFile) {
    vdz_test::TempDir dir;
    const fs::path root = dir.path();
    const fs::path log = root / "tri.log";
    const fs::path on = root / "tri.log.on";
    setenv_once("PSX_PGXP_SEAM_PX", "1");
    setenv_once("PSX_PGXP_TRI_LOG", log.string());
    start(4);
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(1);

    square_half(100, 100, 10, 2000, 0x1F);
    EXPECT_FALSE(fs::exists(log)) << "no log without its .on file";

    std::ofstream(on).put('\n');
    be().fill_rect(0, 0, 16, 16, 0);
    square_half(100, 100, 10, 2000, 0x1F);
    gl_renderer_draw_projected_triangle(kBehind[0], kBehind[1], kBehind[2], 0, 0, 480, 1, -1, 1);
    // Nearer than 1024: not depth-tested, not widened, depth still recorded.
    precise_flat({200, 210, 200}, {100, 100, 110}, {900, 2000, 2000}, 0x1F);
    // Plain triangles, flat and textured: their integer positions, no depth.
    be().set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    be().set_depth_triangle(0, 0, 0, 0);
    be().draw_flat_triangle(300, 100, 310, 100, 300, 110, 0x1F);
    be().draw_textured_triangle(40, 50, 0, 0, 48, 50, 8, 0, 40, 58, 0, 8, gpu_pack_clut_page(0, 480, 0));
    fs::remove(on);
    square_half(100, 100, 10, 2000, 0x1F); // closes the log, writes nothing
    const std::string text = read_file(log);
    EXPECT_EQ(text,
              "C\n"
              // A quarter pixel outward along each miter (seam mode 1 at scale 4).
              "G 1 -1 1 99.750 99.750 2000.0 110.604 99.750 2000.0 99.750 110.604 2000.0 area 0 0 1023 511\n"
              "T 0 -1 0 10.000 16.667 0.0 10.000 10.000 0.0 30.000 10.000 0.0 area 0 0 1023 511\n"
              "T 0 -1 0 10.000 16.667 0.0 30.000 10.000 0.0 23.333 16.667 0.0 area 0 0 1023 511\n"
              "G 0 -1 1 200.000 100.000 900.0 210.000 100.000 2000.0 200.000 110.000 2000.0 area 0 0 1023 511\n"
              "G 0 -1 0 300.000 100.000 0.0 310.000 100.000 0.0 300.000 110.000 0.0 area 0 0 1023 511\n"
              "T 0 -1 0 40.000 50.000 0.0 48.000 50.000 0.0 40.000 58.000 0.0 area 0 0 1023 511\n");
}

TEST_F(PgxpGl, ALogPathTooLongToKeepIsRefusedWhole) {
    vdz_test::TempDir dir;
    const fs::path root = dir.path();
    fs::path deep = root;
    while (deep.string().size() < 380) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    const fs::path log = deep / (std::string(420 - deep.string().size(), 'x') + ".log");
    ASSERT_GT(log.string().size(), 399u);
    std::ofstream(log.string() + ".on").put('\n');
    setenv_once("PSX_PGXP_TRI_LOG", log.string());
    testing::internal::CaptureStdout();
    EXPECT_EQ(g::pgxp_tri_log(), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz: PSX_PGXP_TRI_LOG is longer than 399 characters; triangle log off\n");
    start();
    gl_renderer_set_pgxp_depth(1);
    square_half(10, 10, 10, 2000, 0x1F);
    // Only the .on file: neither the path nor a cut-down name of it was written.
    int files = 0;
    for (const auto& e : fs::directory_iterator(deep)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(PgxpGl, ALogThatCannotBeOpenedStaysOff) {
    vdz_test::TempDir dir;
    const fs::path root = dir.path();
    const fs::path log = root / "a_folder";
    fs::create_directories(log);
    std::ofstream(log.string() + ".on").put('\n');
    setenv_once("PSX_PGXP_TRI_LOG", log.string());
    start();
    gl_renderer_set_pgxp_depth(1);
    EXPECT_EQ(g::pgxp_tri_log(), nullptr);
    square_half(10, 10, 10, 2000, 0x1F);
    EXPECT_TRUE(fs::is_directory(log)) << "the game went on";
}

} // namespace
