// Generated sequences on the real render thread over Mesa's llvmpipe: frames are generated
// and the held real frame follows, and the game's VRAM, its CPU copy and the pending
// coherence work come out exactly as a run without frame generation leaves them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "gl_renderer_fixture.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/vram/vram_coherence_api.h"

namespace {

namespace g = psx::gl;

struct Outcome {
    std::vector<uint16_t> words;
    uint64_t mismatches = 0;
    int cpu_stale = 0;
    GlUploadSummary uploads{};
    GlPackSummary pack{};
    uint64_t generated = 0, real = 0;
};

class FgSequenceGl : public GlRendererTest {
  protected:
    void TearDown() override {
        gl_renderer_set_frame_generation(0);
        gl_renderer_render_thread_stop();
        GlRendererTest::TearDown();
        g::fg_records_release();
        unsetenv("PSX_FRAME_GEN_FORCE");
    }
    // Frame k into the buffer at row y: its own fill, then triangles that move with k.
    static void frame(int y, int k) {
        const GpuRendererBackend* b = gl_backend_get();
        b->set_draw_area(0, y, 63, y + 63);
        b->set_draw_offset(0, y);
        b->fill_rect(0, y, 64, 64, 0x0010);
        b->draw_flat_triangle(4 + k, 4, 40 + k, 8, 20 + k, 50, 0x7C00);
        b->draw_gouraud_triangle(10, 10 + k, 0x03E0, 50, 12 + k, 0x001F, 30, 40 + k, 0x7C00);
    }
    // Flips of double buffering on the render thread for a game of vblank_hz on 120 Hz; with
    // frame generation on (forced), each flip after the second starts a sequence.
    static void flips(bool generate, int count, double vblank_hz) {
        if (generate) setenv("PSX_FRAME_GEN_FORCE", "1", 1);
        gl_renderer_set_frame_generation(generate ? 1 : 0);
        ASSERT_EQ(gl_renderer_render_thread_start(3), 1);
        gl_renderer_frame_gen_configure(120, vblank_hz);
        gl_renderer_present_vram(0, 0, 64, 64, 0, 0);
        gl_renderer_present_vram(0, 64, 64, 64, 0, 0);
        gl_renderer_render_thread_frame_boundary();
        for (int k = 0; k < count; ++k) {
            const int y = (k & 1) * 64;
            frame(y, k);
            gl_renderer_present_vram(0, y, 64, 64, 0, 0);
            gl_renderer_render_thread_frame_boundary();
        }
    }
    Outcome run(bool generate) {
        // A slow game (10 fps): eleven frames per sequence, the first well inside its period
        // however long llvmpipe takes to present.
        flips(generate, 6, 10);
        gl_renderer_render_thread_sync("test");
        Outcome o;
        o.words.assign(64 * 128, 0xDEAD);
        EXPECT_EQ(gl_renderer_fbo_peek(0, 0, 64, 128, o.words.data()), 1);
        gl_renderer_diag(&o.cpu_stale, &o.uploads, &o.pack);
        int32_t rect[4], positions[16];
        uint16_t values[16];
        EXPECT_GE(gl_renderer_vram_diff(&o.mismatches, rect, positions, values), 1);
        gl_renderer_frame_gen_counts(&o.generated, &o.real);
        gl_renderer_render_thread_stop();
        return o;
    }
};

TEST_F(FgSequenceGl, GeneratedFramesLeaveTheGamesVramAndCoherenceAsTheyFoundThem) {
    const Outcome plain = run(false);
    const Outcome generated = run(true);
    char buf[4096];
    ASSERT_GT(gl_renderer_frame_gen_json(buf, sizeof buf), 0);
    EXPECT_GT(generated.generated, 0u) << buf;
    EXPECT_GT(generated.real, 0u);
    EXPECT_EQ(generated.words, plain.words);
    EXPECT_EQ(generated.mismatches, plain.mismatches);
    EXPECT_EQ(generated.cpu_stale, plain.cpu_stale);
    EXPECT_EQ(generated.uploads.count, plain.uploads.count);
    EXPECT_EQ(generated.pack.pending, plain.pack.pending);
    EXPECT_NE(std::string(buf).find("\"noplan_why\":\"\""), std::string::npos) << buf;
}

} // namespace

namespace {

// Reads one pixel of the window's back buffer as 0xRRGGBB.
uint32_t window_pixel(int x, int y) {
    uint8_t rgba[4] = {};
    g::gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    g::gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<uint32_t>(rgba[0]) << 16 | static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
}

TEST_F(FgSequenceGl, AWindowResizedDuringASequenceShowsTheHeldFrameAtItsOldSizeOnBlack) {
    // A 2 fps game: each sequence lasts half a second, so the last one is still running when
    // the window grows.
    ASSERT_NO_FATAL_FAILURE(flips(true, 3, 2));
    // The last present held its frame at 640 x 480; the window grows while it is held.
    rt_drain();
    uint64_t before = 0;
    gl_renderer_frame_gen_counts(&before, nullptr);
    egl_test::window(800, 600);
    // The window takes its new size at a swap: wait until a generated frame has surely been
    // swapped after the resize (the count of one swapped just before may land after it).
    uint64_t now = before;
    for (long spin = 0; spin < 100'000'000 && now < before + 2; ++spin) {
        std::this_thread::yield();
        gl_renderer_frame_gen_counts(&now, nullptr);
    }
    ASSERT_GE(now, before + 2) << "the sequence goes on after the resize";
    gl_renderer_render_thread_sync("test"); // the hand-over shows the held frame
    uint64_t generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    ASSERT_GT(real, 0u);
    // The display's bottom-left corner is the frame's fill (0x0010: red 16 of 31).
    const uint32_t corner = window_pixel(4, 4);
    EXPECT_EQ(corner & 0x00FFFFu, 0u) << std::hex << corner;
    EXPECT_GE(corner >> 16, 0x80u) << std::hex << corner;
    EXPECT_EQ(window_pixel(700, 10), 0u) << "right of the old width: black";
    EXPECT_EQ(window_pixel(10, 550), 0u) << "above the old height: black";
    egl_test::window(640, 480);
}

} // namespace
