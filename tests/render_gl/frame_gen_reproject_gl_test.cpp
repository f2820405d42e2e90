// Generated frames of a synthetic camera pan on Mesa's llvmpipe, by redraw and by
// reprojection: two real frames recorded on the render thread, then one frame generated at
// phase 0.5 on the test thread with an injected clock. Every triangle lands halfway between
// its two real positions, and the game's VRAM and coherence state are as before. Some
// triangles may come as projected ones, in homogeneous coordinates with w above 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl_renderer_fixture.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/fg_reproject.h"
#include "render_gl/framegen/fg_sequence.h"
#include "render_gl/framegen/fg_surfaces.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/draw/projected_triangles.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "render_gl/wide/wide_surfaces.h"

namespace {

namespace g = psx::gl;

constexpr int kW = 128, kH = 128;
constexpr int kTris = 30;
constexpr double kH3d = 100, kCx = 64, kCy = 64;
// The camera's motion from frame A to frame B in view space: every point moves by this.
constexpr double kMoveX = 8, kMoveZ = 2;

uint64_t s_now = 7'000'000'000ull;
uint64_t clock_now() { return s_now; }

struct Vertex {
    double x, y, z; // view space
};
// Triangle i's vertices in frame A: screen corners on a grid, at depth 100, 200 or 400.
std::array<Vertex, 3> tri_a(int i) {
    const int ox = 8 + (i % 6) * 20, oy = 10 + (i / 6) * 22;
    const int sx[3] = {ox, ox + 12, ox + 4}, sy[3] = {oy, oy + 2, oy + 14};
    const double z = (i % 3 == 0) ? 100 : (i % 3 == 1) ? 200 : 400;
    std::array<Vertex, 3> v{};
    for (int k = 0; k < 3; ++k) v[k] = {(sx[k] - kCx) * z / kH3d, (sy[k] - kCy) * z / kH3d, z};
    return v;
}
// The background: two triangles over the display at depth 400.
std::array<Vertex, 3> back_a(int i) {
    const int sx[2][3] = {{0, kW, 0}, {kW, kW, 0}}, sy[2][3] = {{0, 0, kH}, {0, kH, kH}};
    std::array<Vertex, 3> v{};
    for (int k = 0; k < 3; ++k) v[k] = {(sx[i][k] - kCx) * 4, (sy[i][k] - kCy) * 4, 400};
    return v;
}
Vertex moved(const Vertex& a, double t) { return {a.x + kMoveX * t, a.y, a.z + kMoveZ * t}; }
double screen_x(const Vertex& v) { return kCx + kH3d * v.x / v.z; }
double screen_y(const Vertex& v) { return kCy + kH3d * v.y / v.z; }

uint16_t colour(int i) { return static_cast<uint16_t>((i + 1) | (31 - i) << 5 | 10 << 10); }

// When set, every fifth triangle is drawn as a projected triangle with w = z / 50 (2, 4 or
// 8): raw texels of its own colour from a 15-bit page at x 256, one 8x8 block per triangle.
bool s_projected = false;
bool projected(int i) { return s_projected && i % 5 == 0; }
constexpr int kPage = 4 | 2 << 7;
constexpr int kTexelX = 256;
void fill_texels() {
    for (int i = 0; i < kTris; ++i)
        if (projected(i)) gl_backend_get()->fill_rect(kTexelX + 8 * i, 0, 8, 8, colour(i));
}

// One sourced triangle at phase t of the pan into the buffer at row y; triangle i of the
// scene when i is not negative.
void draw(const std::array<Vertex, 3>& a, uint32_t id, double t, int y, uint16_t c, int i = -1) {
    uint32_t ids[3];
    int32_t view[9], h[3], xs[3], ys[3];
    double clip[3][8];
    for (int k = 0; k < 3; ++k) {
        const Vertex v = moved(a[k], t);
        ids[k] = id + static_cast<uint32_t>(k);
        view[3 * k] = static_cast<int32_t>(std::lround(v.x));
        view[3 * k + 1] = static_cast<int32_t>(std::lround(v.y));
        view[3 * k + 2] = static_cast<int32_t>(std::lround(v.z));
        h[k] = static_cast<int32_t>(kH3d);
        xs[k] = static_cast<int32_t>(std::lround(screen_x(v)));
        ys[k] = static_cast<int32_t>(std::lround(screen_y(v))) + y;
        const double w = v.z / 50;
        const double u = 8.0 * i + 4;
        const double corner[8] = {screen_x(v) * w, (screen_y(v) + y) * w, w, u, 4, 1, 1, 1};
        std::copy(corner, corner + 8, clip[k]);
    }
    gl_renderer_fg_source(ids, view, h, xs, ys);
    if (i >= 0 && projected(i))
        gl_renderer_draw_projected_triangle(clip[0], clip[1], clip[2], kPage, 0, 0, 1, -1, 1);
    else
        gl_backend_get()->draw_flat_triangle(xs[0], ys[0], xs[1], ys[1], xs[2], ys[2], c);
}

// A 2D panel over the world, drawn last in every frame when asked for.
constexpr int kPanelX = 36, kPanelY = 50, kPanelW = 40, kPanelH = 16;
constexpr uint16_t kPanelColour = 7 | 29 << 5 | 3 << 10;
bool s_panel = false;

void frame(double t, int y) {
    const GpuRendererBackend* b = gl_backend_get();
    b->set_draw_area(0, y, kW - 1, y + kH - 1);
    b->set_draw_offset(0, 0);
    b->fill_rect(0, y, kW, kH, 0);
    draw(back_a(0), 1000, t, y, 31 << 10);
    draw(back_a(1), 1003, t, y, 30 << 10);
    for (int i = 0; i < kTris; ++i) draw(tri_a(i), 1 + 3 * static_cast<uint32_t>(i), t, y, colour(i), i);
    if (s_panel) b->draw_flat_rect(kPanelX, y + kPanelY, kPanelW, kPanelH, kPanelColour);
}

// Centroids of each triangle's colour in a framebuffer's display rows, in display pixels.
struct Centroid {
    double x = 0, y = 0;
    int count = 0;
};
std::vector<Centroid> centroids(GLuint fbo, int y0) {
    const int n = g::s_vram_scale;
    std::vector<uint8_t> rgba(static_cast<size_t>(kW * n) * kH * n * 4);
    g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g::gl.ReadPixels(0, y0 * n, kW * n, kH * n, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::vector<Centroid> out(kTris);
    for (int py = 0; py < kH * n; ++py)
        for (int px = 0; px < kW * n; ++px) {
            const uint8_t* p = &rgba[(static_cast<size_t>(py) * kW * n + px) * 4];
            const int r = p[0] >> 3, gr = p[1] >> 3, bl = p[2] >> 3;
            const int i = r - 1;
            if (i < 0 || i >= kTris || gr != 31 - i || bl != 10) continue;
            out[i].x += (px + 0.5) / n;
            out[i].y += (py + 0.5) / n;
            ++out[i].count;
        }
    for (Centroid& c : out)
        if (c.count) {
            c.x /= c.count;
            c.y /= c.count;
        }
    return out;
}

// Where triangle i's centroid lies at phase t, placed from B's drawn corners (rounded, unless
// projected) by the camera's motion, as a generated frame places it.
Centroid expected(int i, double t) {
    const std::array<Vertex, 3> a = tri_a(i);
    Centroid c;
    for (int k = 0; k < 3; ++k) {
        const Vertex b = moved(a[k], 1), p = moved(a[k], t);
        const double bx = projected(i) ? screen_x(b) : std::lround(screen_x(b));
        const double by = projected(i) ? screen_y(b) : std::lround(screen_y(b));
        c.x += (bx + screen_x(p) - screen_x(b)) / 3;
        c.y += (by + screen_y(p) - screen_y(b)) / 3;
    }
    return c;
}

struct Snapshot {
    std::vector<uint16_t> words;
    uint64_t mismatches = 0;
    int cpu_stale = 0;
    GlUploadSummary uploads{};
    GlPackSummary pack{};
};
Snapshot snapshot() {
    Snapshot s;
    s.words.assign(kW * 2 * kH, 0xDEAD);
    EXPECT_EQ(gl_renderer_fbo_peek(0, 0, kW, 2 * kH, s.words.data()), 1);
    gl_renderer_diag(&s.cpu_stale, &s.uploads, &s.pack);
    int32_t rect[4], positions[16];
    uint16_t values[16];
    EXPECT_GE(gl_renderer_vram_diff(&s.mismatches, rect, positions, values), 1);
    return s;
}

class FgPanGl : public GlRendererTest, public ::testing::WithParamInterface<int> {
  protected:
    void TearDown() override {
        g::fg_set_clock(nullptr);
        gl_renderer_set_frame_generation(0);
        gl_renderer_render_thread_stop();
        GlRendererTest::TearDown();
        g::fg_records_release();
        unsetenv("PSX_FRAME_GEN_FORCE");
        s_projected = false;
    }
    // Frames A (rows 0..127) and B (rows 128..255) recorded on the render thread, which then
    // hands the context back.
    void record_pan(int method) {
        setenv("PSX_FRAME_GEN_FORCE", "1", 1);
        gl_renderer_set_frame_generation(1);
        gl_renderer_set_frame_generation_method(method);
        fill_texels();
        ASSERT_EQ(gl_renderer_render_thread_start(3), 1);
        gl_renderer_frame_gen_configure(120, 60);
        gl_renderer_present_vram(0, 0, kW, kH, 0, 0);
        gl_renderer_present_vram(0, kH, kW, kH, 0, 0);
        gl_renderer_render_thread_frame_boundary();
        // A frame before A, so that A's present starts a sequence too and keeps A's image.
        frame(-1, kH);
        gl_renderer_present_vram(0, kH, kW, kH, 0, 0);
        gl_renderer_render_thread_frame_boundary();
        frame(0, 0);
        gl_renderer_present_vram(0, 0, kW, kH, 0, 0);
        gl_renderer_render_thread_frame_boundary();
        frame(1, kH);
        gl_renderer_present_vram(0, kH, kW, kH, 0, 0);
        gl_renderer_render_thread_frame_boundary();
        gl_renderer_render_thread_sync("test");
        ASSERT_EQ(rt_held(), 1);
    }
    // One generated frame at phase 0.5 (n = 1 for 60 fps on 120 Hz) of the pair just recorded.
    void generate_half() { generate_half_of(g::kRtPresentVram, {0, kH, kW, kH, 0, 0}); }
    // The same for the present op the held frame came with and that op's values.
    void generate_half_of(int op, const std::array<int32_t, 6>& values) {
        g::fg_set_clock(clock_now);
        std::vector<uint8_t> payload(sizeof(g::PresentPayloadHeader), 0);
        g::PresentPayloadHeader head{};
        std::copy(values.begin(), values.end(), head.values);
        std::memcpy(payload.data(), &head, sizeof head);
        g::FgSequencePlan plan;
        plan.n = 1;
        plan.older = g::fg_older_index();
        plan.newer = g::fg_newer_index();
        plan.placed = plan.newer;
        plan.arrival_ns = s_now;
        plan.period_s = 1.0 / 60;
        plan.refresh_hz = 120;
        g::fg_sequence_start(plan, op, payload.data(), static_cast<uint32_t>(payload.size()));
    }
    // Records the pan, generates phase 0.5 and holds every triangle to its halfway place.
    void check_half(int method) {
        ASSERT_NO_FATAL_FAILURE(record_pan(method));
        const g::FgFrameRecord& older = g::fg_records()[g::fg_older_index()];
        const g::FgFrameRecord& newer = g::fg_records()[g::fg_newer_index()];
        ASSERT_TRUE(older.valid && newer.valid);
        ASSERT_EQ(newer.display[1], kH);
        ASSERT_EQ(newer.prims.count, static_cast<uint32_t>(kTris + 2));
        for (int i = 0; i < kTris; ++i) {
            if (!projected(i)) continue;
            EXPECT_NE(newer.prims.items[2 + i].src[0], 0u) << "triangle " << i << " finds its source";
        }

        // The measure itself: B's own centroids against its corners. The rasteriser's coverage
        // rule shifts every centroid alike; that shift is taken out of the generated frame's.
        const std::vector<Centroid> real = centroids(g::s_hr_fbo, kH);
        Centroid bias;
        for (int i = 0; i < kTris; ++i) {
            const Centroid e = expected(i, 1);
            ASSERT_GT(real[i].count, 0) << i;
            ASSERT_NEAR(real[i].x, e.x, 0.75) << i;
            ASSERT_NEAR(real[i].y, e.y, 0.75) << i;
            bias.x += (real[i].x - e.x) / kTris;
            bias.y += (real[i].y - e.y) / kTris;
        }

        const Snapshot before = snapshot();
        uint64_t generated0 = 0;
        gl_renderer_frame_gen_costs(&generated0, nullptr, nullptr);
        generate_half();
        uint64_t generated1 = 0;
        gl_renderer_frame_gen_costs(&generated1, nullptr, nullptr);
        char json[4096];
        ASSERT_GT(gl_renderer_frame_gen_json(json, sizeof json), 0);
        ASSERT_EQ(generated1, generated0 + 1) << json;
        if (method == 1) {
            EXPECT_GT(g::rp_stats().reprojected, 0u) << json;
            EXPECT_GT(g::rp_stats().older, 0u) << "the older image fills what the newer one uncovers";
        }
        const std::vector<Centroid> half = centroids(g::fg_gen_vram().fbo, kH);
        g::fg_present_real();
        // The warp drops grid cells that straddle a depth edge (their sides stretch beyond 1.5
        // pixels). A grid point reads the classification texel at twice its position, just above
        // and right of it, so the cells of a triangle's last column and row reach into the wall
        // behind it and are dropped from both images: the nearest triangles lose that rim to the
        // background copy, which moves their centroids by up to 0.96 pixel towards smaller y.
        // Redraw keeps whole triangles.
        const double tolerance = method == 1 ? 1.0 : 0.5;
        for (int i = 0; i < kTris; ++i) {
            const Centroid e = expected(i, 0.5);
            ASSERT_GT(half[i].count, 0) << i;
            EXPECT_NEAR(half[i].x - bias.x, e.x, tolerance) << "triangle " << i;
            EXPECT_NEAR(half[i].y - bias.y, e.y, tolerance) << "triangle " << i;
        }
        const Snapshot after = snapshot();
        EXPECT_EQ(after.words, before.words);
        EXPECT_EQ(after.mismatches, before.mismatches);
        EXPECT_EQ(after.cpu_stale, before.cpu_stale);
        EXPECT_EQ(after.uploads.count, before.uploads.count);
        EXPECT_EQ(after.pack.pending, before.pack.pending);
    }
};

TEST_P(FgPanGl, AtPhaseHalfEveryTriangleIsHalfwayAndTheGamesVramIsUntouched) { check_half(GetParam()); }

// A projected triangle is placed by its screen position, clip x and y over w: its source is
// found, the camera moves it, and its w stays for the perspective.
TEST_P(FgPanGl, ProjectedTrianglesWithWAboveOneLandHalfwayToo) {
    s_projected = true;
    check_half(GetParam());
}

// A framebuffer's kH display rows from native row y0, as RGBA bytes.
std::vector<uint8_t> display_rows(GLuint fbo, int y0) {
    const int n = g::s_vram_scale;
    std::vector<uint8_t> rgba(static_cast<size_t>(kW * n) * kH * n * 4);
    g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    g::gl.ReadPixels(0, y0 * n, kW * n, kH * n, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return rgba;
}

// Pixels the warp painted in its debug colours (blue one half, red and green the position
// within a 32-pixel tile) in a framebuffer's display rows; the scene has no such blue.
int grid_pixels(GLuint fbo, int y0) {
    const std::vector<uint8_t> rgba = display_rows(fbo, y0);
    int count = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) count += rgba[i + 2] == 127 || rgba[i + 2] == 128;
    return count;
}

class FgReprojectGl : public FgPanGl {
  protected:
    void TearDown() override {
        g::rp_free();
        s_panel = false;
        unsetenv("PSX_RP_DEBUG");
        FgPanGl::TearDown();
    }
};

TEST_F(FgReprojectGl, AtTheOlderFramesPhaseNoWarpIsDrawnAndJustAfterItTheGridIs) {
    // The programs read the debug switch when they are built, at the first reprojected frame.
    setenv("PSX_RP_DEBUG", "1", 1);
    ASSERT_NO_FATAL_FAILURE(record_pan(1));
    const int oi = g::fg_older_index(), ni = g::fg_newer_index();
    const g::FgFrameRecord& older = g::fg_records()[oi];
    const g::FgFrameRecord& newer = g::fg_records()[ni];
    ASSERT_TRUE(g::rp_owns_image(oi) && g::rp_owns_image(ni)) << "both real images are kept";
    ASSERT_EQ(g::fg_surfaces_ensure(0), 1);
    const GLuint dst = g::fg_gen_vram().fbo;
    struct Case {
        double t;
        bool grid;
    };
    const Case cases[] = {{0.0005, false}, {0.001, false}, {0.25, true}, {0.75, true}};
    for (const Case& c : cases) {
        const uint64_t older_before = g::rp_stats().older;
        ASSERT_EQ(g::fg_reproject(newer, older, dst, 0, kH, kW, kH, g::s_vram_scale, c.t, 0), 1) << c.t;
        EXPECT_EQ(g::rp_stats().older, older_before + 1) << "the older classification is used at " << c.t;
        EXPECT_EQ(grid_pixels(dst, kH) > 0, c.grid) << c.t;
    }
}

TEST_F(FgReprojectGl, CellsStretchedAcrossADepthEdgeShowTheBackgroundCopy) {
    setenv("PSX_RP_DEBUG", "1", 1);
    ASSERT_NO_FATAL_FAILURE(record_pan(1));
    const int oi = g::fg_older_index(), ni = g::fg_newer_index();
    int other = 0;
    while (other == oi || other == ni) ++other;
    const g::FgFrameRecord& newer = g::fg_records()[ni];
    // No older image for this pairing: B's warp alone, its dropped cells left as copied.
    const g::FgFrameRecord& none = g::fg_records()[other];
    ASSERT_EQ(g::fg_surfaces_ensure(0), 1);
    const GLuint dst = g::fg_gen_vram().fbo;
    ASSERT_EQ(g::fg_reproject(newer, none, dst, 0, kH, kW, kH, g::s_vram_scale, 0.5, 0), 1);
    const int n = g::s_vram_scale;
    const size_t bytes = static_cast<size_t>(kW * n) * kH * n * 4;
    const std::vector<uint8_t> out = display_rows(dst, kH), real = display_rows(g::s_hr_fbo, kH);
    int dropped = 0, differ = 0;
    for (size_t i = 0; i < bytes; i += 4) {
        if (out[i + 2] == 127 || out[i + 2] == 128) continue; // warped
        ++dropped;
        differ += out[i] != real[i] || out[i + 1] != real[i + 1] || out[i + 2] != real[i + 2];
    }
    // The nearest triangles move 3 pixels against the wall behind them: the cells on their
    // edges stretch beyond 1.5 pixels and are not drawn.
    EXPECT_GT(dropped, 10 * n * n);
    EXPECT_EQ(differ, 0) << "a dropped cell shows B's own image";
    // Inside the wall, far from every edge, the grid is drawn.
    const size_t inside = (static_cast<size_t>(4 * n) * kW * n + 126 * n) * 4;
    EXPECT_TRUE(out[inside + 2] == 127 || out[inside + 2] == 128);
}

TEST_F(FgReprojectGl, A2DPanelStaysPutWhileTheWorldBehindItMoves) {
    s_panel = true;
    ASSERT_NO_FATAL_FAILURE(record_pan(1));
    const g::FgFrameRecord& older = g::fg_records()[g::fg_older_index()];
    const g::FgFrameRecord& newer = g::fg_records()[g::fg_newer_index()];
    ASSERT_EQ(g::fg_surfaces_ensure(0), 1);
    const GLuint dst = g::fg_gen_vram().fbo;
    const int n = g::s_vram_scale;
    const size_t bytes = static_cast<size_t>(kW * n) * kH * n * 4;
    const std::vector<uint8_t> real = display_rows(g::s_hr_fbo, kH);
    auto is_panel = [](const std::vector<uint8_t>& px, size_t i) {
        return px[i] >> 3 == 7 && px[i + 1] >> 3 == 29 && px[i + 2] >> 3 == 3;
    };
    int real_panel = 0;
    for (size_t i = 0; i < bytes; i += 4) real_panel += is_panel(real, i);
    ASSERT_EQ(real_panel, kPanelW * kPanelH * n * n) << "B shows the whole panel";
    for (const double t : {0.25, 0.5, 0.75}) {
        ASSERT_EQ(g::fg_reproject(newer, older, dst, 0, kH, kW, kH, n, t, 0), 1) << t;
        const std::vector<uint8_t> out = display_rows(dst, kH);
        int inside = 0, outside = 0, moved = 0;
        for (int py = 0; py < kH * n; ++py)
            for (int px = 0; px < kW * n; ++px) {
                const size_t i = (static_cast<size_t>(py) * kW * n + px) * 4;
                const bool in_panel = px >= kPanelX * n && px < (kPanelX + kPanelW) * n && py >= kPanelY * n &&
                                      py < (kPanelY + kPanelH) * n;
                if (is_panel(out, i)) (in_panel ? inside : outside) += 1;
                moved += !in_panel && std::memcmp(&out[i], &real[i], 3) != 0;
            }
        EXPECT_EQ(inside, kPanelW * kPanelH * n * n) << "the panel is copied whole at " << t;
        EXPECT_EQ(outside, 0) << "and nowhere else at " << t;
        EXPECT_GT(moved, 100 * n * n) << "while the world around it is warped at " << t;
    }
}

// The pan drawn into a widescreen display buffer and presented wide. A generated frame is
// drawn at the wide width its records closed with; once the width changed (and the buffer's
// surface was made again at the new width) the frame is skipped.
class FgWideGl : public FgPanGl {
  protected:
    static constexpr int kWide = kW + 32, kMargin = 16;
    void TearDown() override {
        gr_wide_configure(0, 0);
        FgPanGl::TearDown();
    }
    static void present(int y) {
        gl_renderer_present_wide_fbo(0, y, kH, 0);
        gl_renderer_render_thread_frame_boundary();
    }
    void record_wide() {
        setenv("PSX_FRAME_GEN_FORCE", "1", 1);
        gl_renderer_set_frame_generation(1);
        gl_renderer_set_frame_generation_method(0);
        ASSERT_EQ(gl_renderer_render_thread_start(3), 1);
        gl_renderer_frame_gen_configure(120, 60);
        gr_wide_configure(kWide, kMargin);
        gr_wide_set_target(0);
        present(0);
        frame(-1, kH);
        present(kH);
        frame(0, 0);
        present(0);
        frame(1, kH);
        present(kH);
        gl_renderer_render_thread_sync("test");
        ASSERT_EQ(rt_held(), 1);
        const g::FgFrameRecord& newer = g::fg_records()[g::fg_newer_index()];
        ASSERT_TRUE(newer.valid && newer.wide);
        ASSERT_EQ(newer.wide_width, kWide);
    }
    uint64_t generated_at_half() {
        uint64_t before = 0, after = 0;
        gl_renderer_frame_gen_costs(&before, nullptr, nullptr);
        generate_half_of(g::kRtPresentWide, {0, kH, kH, 0, 0, 0});
        gl_renderer_frame_gen_costs(&after, nullptr, nullptr);
        g::fg_present_real();
        return after - before;
    }
};

TEST_F(FgWideGl, AtTheWidthItsRecordsClosedWithAWideFrameIsGenerated) {
    ASSERT_NO_FATAL_FAILURE(record_wide());
    EXPECT_EQ(generated_at_half(), 1u);
}

TEST_F(FgWideGl, AfterTheWideWidthChangedAWideFrameIsNotDrawn) {
    ASSERT_NO_FATAL_FAILURE(record_wide());
    gr_wide_configure(kWide + 8, kMargin);
    gr_wide_set_target(0);
    ASSERT_TRUE(g::wide_slot_at(0, nullptr)) << "a surface at the new width";
    EXPECT_EQ(generated_at_half(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Methods, FgPanGl, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Reprojection" : "Redraw"; });

} // namespace
