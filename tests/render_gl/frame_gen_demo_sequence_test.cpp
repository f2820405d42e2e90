// Generated frames of the demo title, in process on the real render thread over Mesa's
// llvmpipe, for a 59.94 Hz game on a 120 Hz display (frame generation's clock advanced per
// VBlank): frames are generated between the real
// ones, and a burst of four present shots holds both kinds, tagged 'g' and 'r'.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/game_config.h"
#include "demo/runner/demo_runner.h"
#include "frontend/present/present_records.h"
#include "gl_egl_driver.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/framegen/fg_records.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_ring.h"
#include "render_gl/thread/rt_executor.h"
#include "support/demo_options.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

namespace g = psx::gl;

// The frame-generation clock, advanced one guest frame per VBlank: llvmpipe's present takes
// longer than the first step of a 120 Hz sequence, which on the wall clock would find the
// phase already past the next real frame.
std::atomic<uint64_t> s_clock{0};
uint64_t vblank_clock() { return s_clock.load(); }

TEST(FgDemoSequence, GeneratedFramesAreShownAndABurstHoldsBothKinds) {
    // Forced: the demo runs faster than its display, and every flip starts a sequence.
    setenv("PSX_FRAME_GEN_FORCE", "1", 1);
    setenv("PSX_PRESENT_SHOT_BURST", "4", 1);
    g::switches::kPresentShotBurst.reset();
    ASSERT_TRUE(egl_test::install()) << egl_test::why();
    ASSERT_EQ(gl_renderer_init_context(egl_test::window()), 1);
    gr_set_backend(GR_BACKEND_OPENGL);
    gl_renderer_set_frame_generation(1);
    s_clock = 1'000'000'000;
    g::fg_set_clock(vblank_clock);

    vdz_test::TempDir cards, shots;
    const fs::path base = shots / "burst";
    vdz_demo::RunOptions opt = vdz_test::demo_options_from_game(fs::path(VDZ_DEMO_DIR) / "game.toml");
    opt.card_dir = cards.path();
    opt.frames = 95;
    bool started = false, requested = false;
    int last_y = -1;
    opt.on_frame = [&](int frame) {
        if (!started && frame >= 2) {
            started = gl_renderer_render_thread_start(3) == 1;
            gl_renderer_frame_gen_configure(120, 59.94);
        }
        if (!started) return;
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        s_clock += 16'683'350;
        // The burst begins at a flip (the demo flips only when its picture changes).
        const bool flip = last_y >= 0 && static_cast<int>(info.vram_y) != last_y;
        last_y = static_cast<int>(info.vram_y);
        if (flip && !requested) requested = present_shot_request(base.c_str()) == 1;
        gl_renderer_present_vram(static_cast<int>(info.vram_x), static_cast<int>(info.vram_y),
                                 static_cast<int>(info.width), static_cast<int>(info.height), 0, 0);
        gl_renderer_render_thread_frame_boundary();
    };
    const vdz_demo::RunResult result = vdz_demo::run(opt);
    ASSERT_TRUE(result.failure.empty()) << result.failure << "\n" << result.tty;
    ASSERT_TRUE(started);
    gl_renderer_render_thread_sync("test");
    uint64_t generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    char json[8192];
    gl_renderer_frame_gen_json(json, sizeof json);
    EXPECT_GT(generated, 0u) << json;
    EXPECT_GT(real, 0u) << json;
    ASSERT_TRUE(requested) << "the demo flipped after the render thread started";
    EXPECT_EQ(present_shot_ok(), 1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(shots.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 4u);
    auto tagged = [&](char tag) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return n.find(std::string("_") + tag + "_f") != std::string::npos; });
    };
    EXPECT_TRUE(tagged('g')) << names[0] << " " << names[1] << " " << names[2] << " " << names[3];
    EXPECT_TRUE(tagged('r')) << names[0] << " " << names[1] << " " << names[2] << " " << names[3];

    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_stop();
    g::fg_set_clock(nullptr);
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gl_renderer_shutdown();
    g::fg_records_release();
    egl_test::uninstall();
    unsetenv("PSX_FRAME_GEN_FORCE");
    unsetenv("PSX_PRESENT_SHOT_BURST");
}

} // namespace
