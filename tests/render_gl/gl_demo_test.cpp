// The demo title run through the OpenGL backend in dual mode at 1x (Mesa llvmpipe over
// surfaceless EGL): the surface's packed words of the shown buffer against the software
// rasteriser's copy, which the console's rules drew. Flat drawing, sprites, uploads and
// movie blocks agree exactly; the rasterisers may differ only where their rules differ in
// rounding: inside the Gouraud triangle the surface is within one 5-bit step of the colours
// interpolated by hand (the software model, which truncates toward zero at the edge and
// again along the span, within two), one texel inside the textured triangle, one pixel
// along the cube's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "config/game_config.h"
#include "demo/demo_layout.h"
#include "demo/runner/demo_runner.h"
#include "gl_egl_driver.h"
#include "gpu/display_pixels.h"
#include "gpu/renderer.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "support/demo_options.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 120;

int channel(uint16_t w, int shift) { return (w >> shift) & 31; }

bool inside(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

TEST(GlDemo, DualModeSurfaceMatchesTheSoftwareCopyOfTheShownBuffer) {
    ASSERT_TRUE(egl_test::install()) << egl_test::why();
    gl_renderer_set_cpu_auth_dual(1);
    ASSERT_EQ(gl_renderer_init_context(egl_test::window()), 1);
    gr_set_backend(GR_BACKEND_OPENGL);
    ASSERT_EQ(gr_backend(), GR_BACKEND_OPENGL);

    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt = vdz_test::demo_options_from_game(fs::path(VDZ_DEMO_DIR) / "game.toml");
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    const vdz_demo::RunResult result = vdz_demo::run(opt);
    ASSERT_TRUE(result.failure.empty()) << result.failure << "\n" << result.tty;
    ASSERT_TRUE(result.title_running) << result.tty;

    const vdz_demo::Picture shown = vdz_demo::displayed_picture();
    const int w = static_cast<int>(shown.width), h = static_cast<int>(shown.height);
    const int ox = static_cast<int>(shown.vram_x), oy = static_cast<int>(shown.vram_y);
    ASSERT_GT(w, 0);
    std::vector<uint16_t> gpu(static_cast<size_t>(w) * h);
    ASSERT_EQ(gl_renderer_fbo_peek(ox, oy, w, h, gpu.data()), 1);
    const uint16_t* cpu = gpu_get_vram();
    auto sw = [&](int x, int y) { return static_cast<uint16_t>(cpu[(oy + y) * 1024 + ox + x] & 0x7FFF); };
    auto gl = [&](int x, int y) { return static_cast<uint16_t>(gpu[static_cast<size_t>(y) * w + x] & 0x7FFF); };

    int exact_mismatches = 0, gouraud_far = 0, gouraud_edge = 0, gouraud_checked = 0, textured_far = 0, cube_far = 0, compared = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t a = gl(x, y), b = sw(x, y);
            ++compared;
            if (inside(x, y, DEMO_TRI_X0, DEMO_TRI_Y0, DEMO_TRI_X1, DEMO_TRI_Y2)) {
                // Inside the triangle (and off its long edge) the surface holds the vertex colours
                // interpolated at the pixel, within one 5-bit step; the software model truncates
                // toward zero twice (edge, then span), so it may sit up to two steps above that.
                const double l1 = (x - DEMO_TRI_X0) / double(DEMO_TRI_X1 - DEMO_TRI_X0);
                const double l2 = (y - DEMO_TRI_Y0) / double(DEMO_TRI_Y2 - DEMO_TRI_Y0);
                const double l0 = 1.0 - l1 - l2;
                if (l0 < 0.02) {
                    if (l0 > -0.02 && a != b) ++gouraud_edge;
                    if (l0 <= -0.02 && a != b) ++exact_mismatches; // background beyond the edge
                    continue;
                }
                ++gouraud_checked;
                for (int shift : {0, 8, 16}) {
                    const double level = 8.0 * (l0 * ((DEMO_TRI_C0 >> shift & 0xFF) >> 3) +
                                                l1 * ((DEMO_TRI_C1 >> shift & 0xFF) >> 3) +
                                                l2 * ((DEMO_TRI_C2 >> shift & 0xFF) >> 3));
                    const int want = static_cast<int>(std::lround(level)) >> 3;
                    const int got_gl = channel(a, shift / 8 * 5), got_sw = channel(b, shift / 8 * 5);
                    if (std::abs(got_gl - want) > 1 || std::abs(got_gl - got_sw) > 2) {
                        if (++gouraud_far <= 8)
                            ADD_FAILURE() << "Gouraud at " << x << "," << y << " channel " << shift / 8 << ": GL "
                                          << got_gl << " software " << got_sw << " interpolated " << want;
                        break;
                    }
                }
                continue;
            }
            if (a == b) continue;
            if (inside(x, y, DEMO_TEXTRI_X, DEMO_TEXTRI_Y, DEMO_TEXTRI_X + 32, DEMO_TEXTRI_Y + 32)) {
                bool neighbour = false;
                for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && sw(nx, ny) == a) neighbour = true;
                }
                textured_far += neighbour ? 0 : 1;
                continue;
            }
            // The cube: a pixel that differs lies within one pixel of an edge between colours.
            if (inside(x, y, DEMO_CUBE_OFX - 160, DEMO_CUBE_OFY - 100, DEMO_CUBE_OFX + 160, DEMO_CUBE_OFY + 100) &&
                !inside(x, y, DEMO_MOVIE_X, DEMO_MOVIE_Y, DEMO_MOVIE_X + 16 * DEMO_MOVIE_MBS - 1, DEMO_MOVIE_Y + 15)) {
                bool edge = false;
                for (int dy = -1; dy <= 1 && !edge; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h && sw(nx, ny) != b) edge = true;
                    }
                cube_far += edge ? 0 : 1;
                continue;
            }
            if (++exact_mismatches <= 8) ADD_FAILURE() << "at " << x << "," << y << ": GL " << a << " software " << b;
        }
    EXPECT_EQ(compared, w * h);
    EXPECT_EQ(exact_mismatches, 0) << "outside the triangles and the cube";
    EXPECT_EQ(gouraud_far, 0);
    EXPECT_GT(gouraud_checked, 4000) << "the triangle's inside was checked";
    EXPECT_LE(gouraud_edge, 2 * (DEMO_TRI_X1 - DEMO_TRI_X0)) << "only along the long edge";
    EXPECT_EQ(textured_far, 0);
    EXPECT_EQ(cube_far, 0);

    gr_set_backend(GR_BACKEND_SOFTWARE);
    gl_renderer_shutdown();
    gl_renderer_set_cpu_auth_dual(0);
    egl_test::uninstall();
}

} // namespace
