// Native-wide surfaces on Mesa's llvmpipe, driven through the GPU core's gr_wide_ calls as the
// widescreen enhancement drives them. Expectations are worked by hand from the surface
// layout: with W = 428 and M = 54 the 4:3 picture (C = 320 columns) starts at native column
// 54, so at scale 2 VRAM column c of the display buffer lands on pixels 2(c + 54) and
// 2(c + 54) + 1, and the margins are pixels 0..107 and 748..855.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "enhance/widescreen.h"
#include "gl_egl_driver.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/wide/wide_mirror.h"
#include "render_gl/draw/hires_windows.h"
#include "render_gl/wide/wide_surfaces.h"

namespace {

namespace g = psx::gl;
constexpr int kW = 428, kM = 54, kS = 2;
constexpr int kPw = kW * kS, kPh = 512 * kS;

// A full 5-bit channel as the surface holds it with accurate blending (the default): 31 * 8.
constexpr int kFull = 31 * 8;
constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00;

struct Bgra {
    int b, g, r, a;
};
Bgra bgra(uint32_t p) {
    return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF),
            static_cast<int>(p >> 24)};
}

class WideSurface : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        psx::ws::reset_for_tests();
        vram_.assign(1024 * 512, 0);
        g::request_internal_scale(kS);
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window());
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        gr_set_backend(GR_BACKEND_OPENGL);
        ASSERT_EQ(gr_backend(), GR_BACKEND_OPENGL);
        gr_init(vram_.data());
        gr_set_draw_area(0, 0, 1023, 511);
        gr_set_draw_offset(0, 0);
        gr_set_semi_transparency(0, 0);
        gr_set_mask_bits(0, 0);
        gr_set_color_modulation(128, 128, 128, 1);
        gl_renderer_set_wide_fast(1);
        gl_renderer_set_ws_ablate(0);
    }
    void TearDown() override {
        gr_wide_configure(0, 0);
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gl_renderer_shutdown();
        psx::ws::reset_for_tests();
        egl_test::uninstall();
    }
    // The backdrop class the widescreen gate gives the packets drawn next: 1 before the frame's
    // phase-3 note with the phase backdrop on, 2 for a textured polygon with textured edges.
    static void set_backdrop_class(int cls) {
        gpu_ws_set_nw_phase_backdrop(cls == 1);
        gpu_ws_set_nw_textured_edges(cls == 2, 0);
        psx::gpu::g_gpu.gp0_cmd_buf[0] = cls == 2 ? 0x2C808080u : 0u;
    }
    // The whole surface of the display buffer at x, top row first.
    std::vector<uint32_t> dump(int x, int* rows = nullptr) {
        // The dump leaves a pending flat batch alone; a display read-out of one row draws it.
        std::vector<uint32_t> row(static_cast<size_t>(kPw) * kS); // one native row: S surface rows
        gr_render_wide_display(row.data(), kPw * 4, x, 0, 1);
        std::vector<uint32_t> px(static_cast<size_t>(kPw) * kPh, 0xDEADBEEF);
        int w = 0, h = 0;
        const int n = gr_wide_dump_full(px.data(), px.size(), &w, &h, x);
        EXPECT_EQ(n, kPw * kPh);
        EXPECT_EQ(w, kPw);
        if (rows) *rows = h;
        return px;
    }
    static Bgra at(const std::vector<uint32_t>& px, int x, int y) { return bgra(px[static_cast<size_t>(y) * kPw + x]); }
    std::vector<uint16_t> vram_;
};

TEST_F(WideSurface, CentreBlitPutsTheFourThreePictureBetweenTheMargins) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    // VRAM columns 0..159 red, 160..319 blue, 320..399 (outside the picture) green.
    gr_fill_rect(0, 0, 160, 512, kRed);
    gr_fill_rect(160, 0, 160, 512, kBlue);
    gr_fill_rect(320, 0, 80, 512, kGreen);
    const std::vector<uint32_t> px = dump(0);
    for (int y : {0, 511, 1023}) {
        // Left margin: never drawn, transparent black.
        EXPECT_EQ(px[static_cast<size_t>(y) * kPw + 0], 0u);
        EXPECT_EQ(px[static_cast<size_t>(y) * kPw + 107], 0u);
        // VRAM column 0 at pixel 108, column 159 at 427, 160 at 428, 319 at 747.
        EXPECT_EQ(at(px, 108, y).r, kFull) << y;
        EXPECT_EQ(at(px, 427, y).r, kFull) << y;
        EXPECT_EQ(at(px, 428, y).b, kFull) << y;
        EXPECT_EQ(at(px, 428, y).r, 0) << y;
        EXPECT_EQ(at(px, 747, y).b, kFull) << y;
        // Right margin: column 320 is not part of the picture.
        EXPECT_EQ(px[static_cast<size_t>(y) * kPw + 748], 0u);
        EXPECT_EQ(px[static_cast<size_t>(y) * kPw + 855], 0u);
    }
}

TEST_F(WideSurface, DumpWithRoomForAHundredRowsReturnsTheTopHundred) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    gr_fill_rect(0, 0, 320, 50, kRed); // rows 0..49 native: pixel rows 0..99
    gr_fill_rect(0, 50, 320, 50, kBlue);
    std::vector<uint32_t> px(static_cast<size_t>(kPw) * 100 + 7, 0xDEADBEEF);
    int w = 0, h = 0;
    EXPECT_EQ(gr_wide_dump_full(px.data(), static_cast<size_t>(kPw) * 100, &w, &h, 0), kPw * 100);
    EXPECT_EQ(w, kPw);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(bgra(px[0 * kPw + 200]).r, kFull);
    EXPECT_EQ(bgra(px[99 * kPw + 200]).r, kFull);
    EXPECT_EQ(px[static_cast<size_t>(kPw) * 100], 0xDEADBEEFu) << "nothing past the capacity";
    EXPECT_EQ(gr_wide_dump_full(px.data(), kPw - 1, &w, &h, 0), 0) << "not even one row fits";
}

TEST_F(WideSurface, DisplayReadoutForcesAlphaAndClampsRows) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    std::vector<uint32_t> out(static_cast<size_t>(kPw) * 40, 0);
    EXPECT_EQ(gr_render_wide_display(out.data(), kPw * 4, 0, 0, 10), kPw * 20);
    EXPECT_EQ(out[0], 0xFF000000u) << "a transparent margin reads opaque black";
    EXPECT_EQ(gr_render_wide_display(out.data(), kPw * 4, 0, 505, 20), kPw * 14) << "rows 505..511 only";
    EXPECT_EQ(gr_render_wide_display(out.data(), kPw * 4, 0, 512, 5), 0);
    EXPECT_EQ(gr_render_wide_display(out.data(), kPw * 4, 64, 0, 5), 0) << "no surface for x 64";
}

TEST_F(WideSurface, AFifthDisplayBufferGetsNoSurfaceAndIsNotDrawnWide) {
    gr_wide_configure(kW, kM);
    for (int x : {0, 320, 512, 768}) {
        gr_wide_set_target(x);
        EXPECT_TRUE(g::wide_target_active()) << x;
    }
    gr_wide_set_target(100);
    EXPECT_FALSE(g::wide_target_active());
    const uint64_t mirrors = g::wide_stats().direct_mirrors;
    gr_draw_flat_triangle(100, 10, 500, 10, 100, 60, kGreen); // reaches far beyond any centre
    std::vector<uint32_t> px(static_cast<size_t>(kPw) * kPh);
    int w = 0, h = 0;
    EXPECT_EQ(gr_wide_dump_full(px.data(), px.size(), &w, &h, 100), 0);
    EXPECT_EQ(g::wide_stats().direct_mirrors, mirrors);
    // The four buffers keep their surfaces.
    for (int x : {0, 320, 512, 768}) EXPECT_TRUE(g::wide_slot_at(x, nullptr)) << x;
}

TEST_F(WideSurface, SameWidthKeepsTheSlotsAndAnotherWidthFreesThem) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    g::WideSlotView before, after;
    ASSERT_TRUE(g::wide_slot_at(0, &before));
    gr_wide_configure(kW, kM);
    ASSERT_TRUE(g::wide_slot_at(0, &after));
    EXPECT_EQ(after.fbo, before.fbo);
    EXPECT_EQ(after.tex, before.tex);
    gr_wide_configure(kW + 2, kM + 1);
    EXPECT_FALSE(g::wide_slot_at(0, nullptr));
    EXPECT_FALSE(g::wide_target_active());
    EXPECT_EQ(g::wide_width(), kW + 2);
    gr_wide_configure(0, 9);
    EXPECT_EQ(g::wide_width(), 0);
    EXPECT_EQ(g::wide_margin(), 0);
}

TEST_F(WideSurface, MarginClearsTouchOnlyTheMarginsOfTheRows) {
    gr_wide_configure(kW, 0);
    gr_wide_set_target(0);
    gr_wide_clear_margins(0, 0, 512, kRed | 0x8000, 3);
    EXPECT_EQ(dump(0)[0], 0u) << "no margin: nothing cleared";

    gr_wide_configure(kW, kM); // a new width: a new, clear surface
    gr_wide_set_target(0);
    gr_wide_clear_margins(0, 10, 10, kRed | 0x8000, 3); // pixel rows 20..39
    const std::vector<uint32_t> px = dump(0);
    for (int x : {0, 107, 748, 855}) {
        EXPECT_EQ(at(px, x, 20).r, kFull) << x;
        EXPECT_EQ(at(px, x, 39).a, 255) << x;
        EXPECT_EQ(at(px, x, 19).a, 0) << x;
        EXPECT_EQ(at(px, x, 40).a, 0) << x;
    }
    EXPECT_EQ(at(px, 108, 30).r, 0) << "the centre is the VRAM picture";

    gr_wide_clear_margins(0, 100, 1, kBlue, 2); // right only
    const std::vector<uint32_t> right = dump(0);
    EXPECT_EQ(at(right, 0, 200).b, 0);
    EXPECT_EQ(at(right, 855, 200).b, kFull);
}

TEST_F(WideSurface, FeedbackFromTheCurrentTargetDrawsNothing) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(512);
    gr_wide_clear(512, 0, 512, kRed | 0x8000); // the other buffer's surface: red, mask bit set
    gr_wide_set_target(0);
    // Destination VRAM x -50 of buffer 0 is native column 4 of its surface.
    gr_wide_feedback_rect(0, -50, 0, -50, 20, 30, 10, 128, 128, 128, 1, -1);
    EXPECT_EQ(dump(0)[static_cast<size_t>(50) * kPw + 10], 0u);

    // Source VRAM x 462 is column -50 of buffer 512: surface column 54 - 50 = 4 there too.
    gr_wide_feedback_rect(512, 462, 0, -50, 20, 30, 10, 128, 128, 128, 1, -1);
    const std::vector<uint32_t> px = dump(0);
    // Columns 4..33 native (pixels 8..67), rows 20..29 (pixel rows 40..59).
    EXPECT_EQ(at(px, 8, 40).r, kFull);
    EXPECT_EQ(at(px, 67, 59).r, kFull);
    EXPECT_EQ(at(px, 7, 40).a, 0);
    EXPECT_EQ(at(px, 68, 40).a, 0);
    EXPECT_EQ(at(px, 8, 60).a, 0);
}

TEST_F(WideSurface, ASurfaceBeyondTheGpuLimitIsRefusedWithOneMessagePerConfiguration) {
    const int saved = g::s_gpu_max_dim;
    g::s_gpu_max_dim = 800;
    gr_wide_configure(kW, kM);
    testing::internal::CaptureStdout();
    gr_wide_set_target(0);
    gr_wide_set_target(320);
    const std::string out = testing::internal::GetCapturedStdout();
    g::s_gpu_max_dim = saved;
    const std::string line = "vavadadiz: GL native-wide surface 856x1024 at 2x exceeds the GPU limit 800; presenting 4:3\n";
    EXPECT_EQ(out, line);
    EXPECT_FALSE(g::wide_target_active());
}

// ---- Stencil tracking ---------------------------------------------------------------------

TEST_F(WideSurface, StaleRectanglesGrowByTheBatchExtentAndShrinkToTheCentre) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    const int slot = 0;
    ASSERT_EQ(g::wide_slot_of_x(0), slot);
    g::WideSlot& s = g::s_wide[slot];
    s.x0 = s.y0 = s.x1 = s.y1 = 0;
    // x 10..20, y 5..15 at offset 54: [64 - 2, 74 + 3) x [5 - 2, 15 + 3).
    const float v[3 * 2] = {10, 5, 20, 5, 10, 15};
    g::wst_note_draw(s.fbo, v, 3, 2, 54.0f, false, 1.0f, 0.0f);
    EXPECT_EQ(s.x0, 62);
    EXPECT_EQ(s.x1, 77);
    EXPECT_EQ(s.y0, 3);
    EXPECT_EQ(s.y1, 18);
    g::wst_note_draw(s.fbo, v, 3, 2, 500.0f, true, 1.0f, 0.0f);
    EXPECT_EQ(s.x1, 77) << "mask-checked batches leave it";
    // Clamped to the surface.
    g::wst_add(slot, -30, -30, 1000, 2);
    EXPECT_EQ(s.x0, 0);
    EXPECT_EQ(s.y0, 0);
    EXPECT_EQ(s.x1, kW);

    // Margins only: [40, 100) reaches into the centre [54, 374): it keeps [54, 100) stale.
    s.x0 = 40, s.x1 = 100, s.y0 = 0, s.y1 = 10;
    g::wst_rebuild(slot, true);
    EXPECT_EQ(s.x0, 54);
    EXPECT_EQ(s.x1, 100);
    EXPECT_TRUE(s.stale());
    // Inside the left margin alone: clean afterwards.
    s.x0 = 0, s.x1 = 50, s.y0 = 0, s.y1 = 10;
    g::wst_rebuild(slot, true);
    EXPECT_FALSE(s.stale());
    // A full rebuild always cleans.
    s.x0 = 40, s.x1 = 100, s.y0 = 0, s.y1 = 10;
    g::wst_rebuild(slot, false);
    EXPECT_FALSE(s.stale());
}

TEST_F(WideSurface, RebuiltStencilFollowsTheMaskBitOfTheSurface) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    const int slot = g::wide_slot_of_x(0);
    // Columns 0..53 cleared with the mask bit (stencil 1), then the stencil zeroed by hand.
    gr_wide_clear_margins(0, 0, 20, kRed | 0x8000, 1);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_wide[slot].fbo);
    g::gl.StencilMask(0xFF);
    g::gl.ClearStencil(0);
    g::gl.Clear(GL_STENCIL_BUFFER_BIT);
    g::wst_add(slot, 0, 0, 80, 20);
    g::wst_rebuild(slot, false);
    std::vector<uint8_t> st(static_cast<size_t>(80) * kS * 20 * kS);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_wide[slot].fbo);
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g::gl.ReadPixels(0, 0, 80 * kS, 20 * kS, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st.data());
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(st[0] & 1, 1);
    EXPECT_EQ(st[107] & 1, 1) << "last margin pixel";
    EXPECT_EQ(st[108] & 1, 0) << "the centre has no mask bit";
    EXPECT_EQ(st[static_cast<size_t>(39) * 80 * kS + 50] & 1, 1);
}

// ---- The backdrop gate and mirroring ---------------------------------------------------------

TEST_F(WideSurface, GateClassOneSpansTheCentreWithTheThresholdOnEachSide) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(320); // C = 320: the centre is VRAM x 320..640
    g_ws_bd_phase_mode = 0;
    struct Case {
        float lo, hi;
        bool textured;
        int want;
    } cases[] = {
        {296, 664, true, 1},  {295, 664, true, 0}, {296, 665, true, 0}, {296, 664, false, 1},
        {400, 500, false, 1}, {100, 500, true, 0},
    };
    for (const Case& c : cases) {
        const float x[3] = {c.lo, c.hi, (c.lo + c.hi) / 2};
        const float y[3] = {0, 0, 10};
        EXPECT_EQ(g::bd_prim_gate(x, y, 3, c.textured), c.want) << c.lo << ".." << c.hi << " " << c.textured;
    }
    const float line[2] = {300, 400}, ly[2] = {0, 0};
    EXPECT_EQ(g::bd_prim_gate(line, ly, 2, false), 0) << "untextured lines never";
    g_ws_bd_stretch_on = 0;
    const float x[3] = {300, 400, 350}, y[3] = {0, 0, 1};
    EXPECT_EQ(g::bd_prim_gate(x, y, 3, true), 0) << "stretching off";
    g_ws_bd_stretch_on = 1;
    gr_wide_configure(0, 0);
    EXPECT_EQ(g::bd_prim_gate(x, y, 3, true), 0) << "native-wide off";
}

TEST_F(WideSurface, PhaseModeTakesTheBackdropClassOfThePacket) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    set_backdrop_class(2);
    const float x[3] = {-500, 900, 0}, y[3] = {0, 0, 1};
    EXPECT_EQ(g::bd_prim_gate(x, y, 3, true), 2);
}

TEST_F(WideSurface, FlatBackdropSwitchMakesUntexturedPrimitivesClassOne) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    const float x[3] = {-300, 900, 0}, y[3] = {0, 0, 1};
    EXPECT_EQ(g::bd_prim_gate(x, y, 3, false), 0);
    gpu_ws_set_nw_flat_backdrop(1);
    EXPECT_EQ(g::bd_prim_gate(x, y, 3, false), 1);
    const float line[2] = {0, 10};
    EXPECT_EQ(g::bd_prim_gate(line, y, 2, false), 0) << "lines are never backdrops";
}

TEST_F(WideSurface, PlacementOfADeferredEntryCarriesOffsetScissorAndStretch) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    gr_set_draw_area(0, 16, 1023, 239);
    g::WidePlacement p;
    g::hiw_wide_set(&p, 1);
    EXPECT_EQ(p.fbo, g::s_wide_cfg.target_fbo);
    EXPECT_FLOAT_EQ(p.xoff, 54.0f);
    EXPECT_FLOAT_EQ(p.xhalf, 214.0f);
    EXPECT_EQ(p.sx0, 0);
    EXPECT_EQ(p.sx1, kW);
    EXPECT_EQ(p.sy0, 16);
    EXPECT_EQ(p.sy1, 240);
    EXPECT_FLOAT_EQ(p.xscale, 428.0f / 320.0f);
    EXPECT_FLOAT_EQ(p.xcenter, 160.0f);
    g::hiw_wide_set(&p, 2);
    EXPECT_FLOAT_EQ(p.xscale, -428.0f / 320.0f) << "the edge stretch takes the backdrop factor";
    g_ws_tex_edge_pct = 150;
    g::hiw_wide_set(&p, 2);
    EXPECT_FLOAT_EQ(p.xscale, -1.5f);
    g_ws_bd_stretch_pct = 125;
    g::hiw_wide_set(&p, 1);
    EXPECT_FLOAT_EQ(p.xscale, 1.25f);
    g::hiw_wide_set(&p, 0);
    EXPECT_FLOAT_EQ(p.xscale, 1.0f);
    EXPECT_FLOAT_EQ(p.xcenter, 0.0f);

    // A view: anchor 10 moves the placement, insets narrow the scissor.
    gr_wide_set_view(1, 10, 4, 6);
    EXPECT_EQ(g::wide_view_anchor(), 10);
    g::hiw_wide_set(&p, 0);
    EXPECT_FLOAT_EQ(p.xoff, 64.0f);
    EXPECT_EQ(p.sx0, 4);
    EXPECT_EQ(p.sx1, kW - 6);
    gr_wide_set_view(0, 10, 4, 6);
    EXPECT_EQ(g::wide_view_anchor(), 0);
    EXPECT_EQ(g::s_wide_cfg.inset_left, 0);
}

// A red flat triangle at VRAM x -40..-10, rows 10..40: left of the 4:3 picture.
void draw_margin_triangle(const void*) {
    const float red = 31.0f * 8.0f / 255.0f;
    const float v[3 * 6] = {-40, 10, red, 0, 0, 0, -10, 10, red, 0, 0, 0, -40, 40, red, 0, 0, 0};
    g::gl.BindVertexArray(g::s_vao_flat);
    g::gl.BindBuffer(GL_ARRAY_BUFFER, g::s_vbo_flat);
    g::gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    g::gl.DrawArrays(GL_TRIANGLES, 0, 3);
    g::gl.BindVertexArray(0);
}

TEST_F(WideSurface, ReplayedWideEntriesDrawAtTheirPlacementAndLeaveTheMainSurfaceReady) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    g::WideReplayItem item;
    g::hiw_wide_set(&item.placement, 0);
    item.draw = draw_margin_triangle;
    g::hiw_flush_tail(&item, 1);
    GLint bound = 0;
    g::gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), g::s_hr_fbo);
    // VRAM x -40 is native column 14: pixel 28 onwards, rows 20..79.
    const std::vector<uint32_t> px = dump(0);
    EXPECT_EQ(at(px, 32, 24).r, kFull);
    EXPECT_EQ(at(px, 24, 24).r, 0);

    // The programs are back on the full-VRAM transform: a batch lands where VRAM says.
    gr_wide_disable_target();
    gr_draw_flat_triangle(10, 10, 50, 10, 10, 50, kBlue);
    g::flush_flat_batch_impl();
    uint8_t rgba[4] = {};
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g::gl.ReadPixels(15 * kS, 15 * kS, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(rgba[2], kFull);
}

class WideMirror : public WideSurface {
  protected:
    // A 40 x 40 sprite at VRAM x 0..39 of buffer 0, textured from a green 15-bit page at
    // (640, 0), of the given backdrop class.
    std::vector<uint32_t> draw_edge_sprite(int cls) {
        set_backdrop_class(cls);
        gr_fill_rect(640, 0, 64, 64, kGreen);
        gr_wide_configure(kW, kM);
        gr_wide_set_target(0);
        (void)g::backdrop_stretched_take(); // as a present would: this frame's count starts at 0
        const uint16_t page = static_cast<uint16_t>(10 | (2 << 7)); // x 640, 15-bit
        gr_draw_textured_rect(0, 100, 40, 40, 0, 0, 0, 0, page);
        return dump(0);
    }
};

TEST_F(WideMirror, ACentreSpriteOfClassZeroIsLeftToTheCentreBlit) {
    const uint64_t skips = g::wide_stats().centre_skips;
    const std::vector<uint32_t> px = draw_edge_sprite(0);
    EXPECT_EQ(g::wide_stats().centre_skips, skips + 1);
    // Native column 10 of the margin stays empty; VRAM column 10 shows at pixel 2 * 64.
    EXPECT_EQ(at(px, 20, 240).g, 0);
    EXPECT_EQ(at(px, 128, 240).g, kFull);
}

TEST_F(WideMirror, ACentreSpriteOfClassOneIsDrawnStretchedIntoTheMargin) {
    const std::vector<uint32_t> px = draw_edge_sprite(1);
    // Stretched by W / C = 1.3375 about x 160: VRAM x 0 lands at -54 + 54 = native column 0,
    // x 40 at -0.5 + 54 = 53.5; rows 100..139 stay (pixel rows 200..279).
    EXPECT_EQ(at(px, 0, 240).g, kFull);
    EXPECT_EQ(at(px, 20, 200).g, kFull);
    EXPECT_EQ(at(px, 105, 279).g, kFull);
    EXPECT_EQ(at(px, 20, 199).g, 0);
    EXPECT_EQ(at(px, 20, 280).g, 0);
    EXPECT_EQ(g::backdrop_stretched_take(), 1);
    EXPECT_EQ(g::backdrop_stretched_take(), 0) << "taken and zeroed";
}

TEST_F(WideMirror, AblationTwoBindsTheTargetButDrawsNothingIntoIt) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    gl_renderer_set_ws_ablate(2);
    // A triangle reaching 40 columns left of the picture: native columns 14.. of the margin.
    gr_draw_flat_triangle(-40, 10, 100, 10, -40, 60, kRed);
    EXPECT_EQ(at(dump(0), 60, 40).r, 0);
    gl_renderer_set_ws_ablate(0);
    gr_draw_flat_triangle(-40, 10, 100, 10, -40, 60, kRed);
    EXPECT_EQ(at(dump(0), 60, 40).r, kFull);
}

TEST_F(WideMirror, AblationOneSkipsMirroringAndClears) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    gl_renderer_set_ws_ablate(1);
    gr_draw_flat_triangle(-40, 10, 100, 10, -40, 60, kRed);
    gr_wide_clear(0, 0, 512, kBlue);
    const std::vector<uint32_t> px = dump(0);
    EXPECT_EQ(at(px, 60, 40).r, 0);
    EXPECT_EQ(at(px, 0, 0).b, 0);
}

TEST_F(WideMirror, AFullWidthFlatRectangleFillsTheMarginsOfItsRows) {
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    gr_draw_flat_rect(0, 30, 320, 5, kBlue); // rows 30..34: pixel rows 60..69
    const std::vector<uint32_t> px = dump(0);
    for (int x : {0, 107, 500, 855}) {
        EXPECT_EQ(at(px, x, 60).b, kFull) << x;
        EXPECT_EQ(at(px, x, 69).b, kFull) << x;
        EXPECT_EQ(at(px, x, 70).b, 0) << x;
    }
}

// The queue takes the offered mirror and draws it when replayed, before the surface is read.
TEST_F(WideMirror, MirrorsOfferedToTheQueueAreDrawnWhenItIsReplayed) {
    ASSERT_TRUE(g::wide_queue_enabled());
    gr_wide_configure(kW, kM);
    gr_wide_set_target(0);
    const g::WideStats before = g::wide_stats();
    gr_draw_flat_triangle(-40, 10, 100, 10, -40, 60, kRed);
    const std::vector<uint32_t> px = dump(0);
    EXPECT_EQ(g::wide_stats().queue_offers, before.queue_offers + 1);
    EXPECT_EQ(g::wide_stats().direct_mirrors, before.direct_mirrors);
    EXPECT_EQ(at(px, 60, 40).r, kFull) << "the deferred mirror reached the margin";
    EXPECT_EQ(g::hiw_queue_entries(), 0);
}

TEST(WideSettings, AblationStoresOnlyItsFourModes) {
    const struct {
        int in, want;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {1000, 0}};
    for (const auto& c : cases) {
        gl_renderer_set_ws_ablate(c.in);
        EXPECT_EQ(gl_renderer_get_ws_ablate(), c.want) << c.in;
    }
    gl_renderer_set_ws_ablate(0);
}

TEST(WideSettings, WideFastStoresOnOrOff) {
    gl_renderer_set_wide_fast(0);
    EXPECT_EQ(gl_renderer_get_wide_fast(), 0);
    gl_renderer_set_wide_fast(5);
    EXPECT_EQ(gl_renderer_get_wide_fast(), 1);
}

} // namespace
