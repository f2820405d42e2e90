// The redraw method on Mesa's llvmpipe: a frame recorded on the real render thread and drawn
// again from its record gives the frame's words; a replayed corner off the pixel grid is
// drawn at the rounded pixel with its precise position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_renderer_fixture.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/fg_replay.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/vram/vram_coherence_api.h"

namespace {

namespace g = psx::gl;

TEST(FgReplayCorners, AHalfPixelCornerRoundsUpAndKeepsItsPrecisePosition) {
    const float xs[3] = {10.5f, 20, 10}, ys[3] = {4, 4, 30};
    int32_t rounded[6], fixed[6];
    EXPECT_TRUE(g::fg_replay_round(xs, ys, rounded, fixed));
    EXPECT_EQ(rounded[0], 11);
    EXPECT_EQ(fixed[0], 688128);
    EXPECT_EQ(fixed[2], 20 * 65536);
    const float whole[3] = {10, 20, 10};
    EXPECT_FALSE(g::fg_replay_round(whole, ys, rounded, fixed));
}

class FgReplayGl : public GlRendererTest {
  protected:
    void TearDown() override {
        gl_renderer_set_frame_generation(0);
        gl_renderer_render_thread_stop();
        GlRendererTest::TearDown();
        g::fg_records_release();
    }
    static void opening_fill() { gl_backend_get()->fill_rect(0, 0, 64, 64, 0x001F); }
    // The frame: an opening fill, then triangles of every kind the records keep and a line.
    static void frame() {
        const GpuRendererBackend* b = gl_backend_get();
        b->set_draw_area(0, 0, 63, 63);
        b->set_draw_offset(0, 0);
        opening_fill();
        b->draw_flat_triangle(4, 4, 60, 8, 20, 50, 0x7C00);
        b->draw_gouraud_triangle(10, 10, 0x03E0, 50, 12, 0x001F, 30, 40, 0x7C00);
        b->set_semi_transparency(1, 1);
        b->draw_flat_triangle(30, 2, 62, 30, 40, 60, 0x0210);
        b->set_semi_transparency(0, 0);
        b->draw_line(0, 63, 63, 0, 0x7FFF);
    }
    std::vector<uint16_t> peek() {
        std::vector<uint16_t> out(64 * 64, 0xDEAD);
        EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 64, 64, out.data()), 1);
        return out;
    }
};

TEST_F(FgReplayGl, ARecordedFrameReplaysToTheSameWords) {
    // Switched on before the start: taken afterwards, the context would stay with this thread
    // (and the presents below off the ring) until the next frame boundary.
    gl_renderer_set_frame_generation(1);
    ASSERT_EQ(gl_renderer_render_thread_start(3), 1);
    EXPECT_EQ(gl_renderer_frame_generation(), 1);
    gl_renderer_frame_gen_configure(0, 60); // no refresh rate: nothing is planned
    // Two display buffers, then the frame drawn into the first and flipped to.
    gl_renderer_present_vram(0, 0, 64, 64, 0, 0);
    gl_renderer_present_vram(0, 64, 64, 64, 0, 0);
    gl_renderer_render_thread_frame_boundary();
    frame();
    gl_renderer_present_vram(0, 0, 64, 64, 0, 0);
    gl_renderer_render_thread_frame_boundary();
    gl_renderer_render_thread_sync("test");
    ASSERT_EQ(rt_held(), 1);
    const std::vector<uint16_t> real = peek();

    const int newer = g::fg_newer_index();
    ASSERT_GE(newer, 0);
    const g::FgFrameRecord& rec = g::fg_records()[newer];
    ASSERT_EQ(rec.valid, 1u);
    EXPECT_EQ(rec.display[0], 0);
    EXPECT_EQ(rec.display[1], 0);
    EXPECT_EQ(rec.prims.count, 3u) << "three triangles";

    // Back to the picture as it stood after the opening fill, which replay skips.
    opening_fill();
    ASSERT_NE(peek(), real);
    g::fg_replay(nullptr, &rec, 0, 1.0);
    EXPECT_EQ(peek(), real);
    char buf[4096];
    ASSERT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find("\"noplan_why\":\"older list invalid\""), std::string::npos) << buf;
}

} // namespace
