// Frame records of the demo title, recorded on the real render thread over Mesa's llvmpipe:
// with double buffering the newer and older records lie at the two display positions, and
// the newest frame replayed with positions unavailable over its own opening
// fill gives the frame's words again, save where movie blocks were uploaded (uploads are
// not recorded).
#include <gtest/gtest.h>

#include <vector>

#include "config/game_config.h"
#include "demo/demo_layout.h"
#include "demo/runner/demo_runner.h"
#include "gl_egl_driver.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/fg_replay.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_backend.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "support/demo_options.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

namespace g = psx::gl;

constexpr int kFrames = 95;

bool in_movie(int x, int y) {
    return x >= DEMO_MOVIE_X && x < DEMO_MOVIE_X + 16 * DEMO_MOVIE_MBS && y >= DEMO_MOVIE_Y && y < DEMO_MOVIE_Y + 16;
}

TEST(FgDemo, TheNewestDemoFrameReplaysToItsOwnWordsAndTheRecordsHoldBothBuffers) {
    ASSERT_TRUE(egl_test::install()) << egl_test::why();
    ASSERT_EQ(gl_renderer_init_context(egl_test::window()), 1);
    gr_set_backend(GR_BACKEND_OPENGL);
    gl_renderer_set_frame_generation(1);
    gl_renderer_frame_gen_configure(0, 60); // no refresh rate: nothing is planned

    vdz_test::TempDir cards;
    vdz_demo::RunOptions opt = vdz_test::demo_options_from_game(fs::path(VDZ_DEMO_DIR) / "game.toml");
    opt.card_dir = cards.path();
    opt.frames = kFrames;
    bool started = false;
    // The host frame's part: present the shown buffer and close the guest frame.
    opt.on_frame = [&](int frame) {
        if (!started && frame >= 2) started = gl_renderer_render_thread_start(3) == 1;
        if (!started) return;
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        gl_renderer_present_vram(static_cast<int>(info.vram_x), static_cast<int>(info.vram_y),
                                 static_cast<int>(info.width), static_cast<int>(info.height), 0, 0);
        gl_renderer_render_thread_frame_boundary();
    };
    const vdz_demo::RunResult result = vdz_demo::run(opt);
    ASSERT_TRUE(result.failure.empty()) << result.failure << "\n" << result.tty;
    ASSERT_TRUE(started);
    // Taking the context only asks for a reset at the next present: the records stand.
    gl_renderer_render_thread_sync("test");
    const int newer = g::fg_newer_index(), older = g::fg_older_index();
    ASSERT_GE(newer, 0);
    ASSERT_GE(older, 0);
    EXPECT_EQ(g::fg_records()[older].valid, 1u);
    EXPECT_NE(g::fg_records()[newer].display[1], g::fg_records()[older].display[1]) << "the two display buffers";
    const g::FgFrameRecord& rec = g::fg_records()[newer];
    ASSERT_EQ(rec.valid, 1u);
    const int x = rec.display[0], y = rec.display[1], w = rec.display[2], h = rec.display[3];
    ASSERT_GT(w, 0);
    std::vector<uint16_t> real(static_cast<size_t>(w) * h), again(real.size());
    ASSERT_EQ(gl_renderer_fbo_peek(x, y, w, h, real.data()), 1);
    // The picture as it stood after the frame's opening fill, then the replay.
    bool filled = false;
    for (uint32_t i = 0; i < rec.ops && !filled; ++i) {
        const g::FgOp o = g::fg_record_op_at(rec, i);
        if (o.op != g::kRtFillRect) continue;
        g::rth_dispatch(o.op, o.payload, o.len);
        filled = true;
    }
    ASSERT_TRUE(filled) << "the frame opens with a fill";
    g::fg_replay(nullptr, &rec, 0, 1.0);
    ASSERT_EQ(gl_renderer_fbo_peek(x, y, w, h, again.data()), 1);
    int differ = 0, compared = 0;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            if (in_movie(px, py)) continue;
            ++compared;
            const size_t at = static_cast<size_t>(py) * w + px;
            if (real[at] != again[at] && ++differ <= 8)
                ADD_FAILURE() << "at " << px << "," << py << ": " << real[at] << " replayed " << again[at];
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(compared, w * h / 2);

    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_stop();
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gl_renderer_shutdown();
    g::fg_records_release();
    egl_test::uninstall();
}

} // namespace
