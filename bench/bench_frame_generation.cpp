// Render-thread cost of a generated frame against the real frame of the same scene
// (bench_gl_draw's 600 shaded textured triangles with their vertex sources, a camera pan,
// double buffered at scale 2, Mesa's llvmpipe over surfaceless EGL), by redraw and by
// reprojection, forced so that every flip starts a sequence. Reported per method:
//   real_ms  the render thread's average cost of one real frame (its cost measurement)
//   gen_ms   the average cost of one generated frame (the larger of its CPU and GPU time)
//   ratio    gen_ms / real_ms; goal: below 1 for redraw
//   generated frames generated over the run
//   reprojected frames the reprojection drew (the rest by redraw, its fallback)
//
//   ./build/bench/bench_frame_generation
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gl_draw_scene.h"
#include "gl_egl_driver.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/fg_reproject.h"
#include "render_gl/frame_generation.h"
#include "render_gl/dynres.h"
#include "render_gl/gl_backend.h"
#include "render_gl/gl_context.h"
#include "render_gl/gl_presenter.h"
#include "render_gl/gl_scale.h"
#include "render_gl/rt_costs.h"
#include "render_gl/rt_executor.h"

namespace {

namespace g = psx::gl;

using namespace gl_draw_scene;

// The scene with every triangle's vertex sources, as the GPU core hands them over, so that the
// camera fit succeeds and the reprojection has a view to warp: a flat wall at depth 400
// seen with projection distance 200, the camera panning 2 units a frame. Absolute
// coordinates with no draw offset, so that each buffer's rows carry their own positions.
void sourced_scene_frame(const GpuRendererBackend& b, int y, int k) {
    constexpr int kZ = 400, kH3d = 200;
    scene_frame(b, y, [&](const int(&t)[3][2]) {
        uint32_t ids[3];
        int32_t view[9], h[3], xs[3], ys[3];
        for (int v = 0; v < 3; ++v) {
            const int x = t[v][0], yy = t[v][1];
            ids[v] = static_cast<uint32_t>((yy / kQuad) * 64 + x / kQuad + 1);
            view[3 * v] = (x - kFrameW / 2) * kZ / kH3d + 2 * k;
            view[3 * v + 1] = (yy - kFrameH / 2) * kZ / kH3d;
            view[3 * v + 2] = kZ;
            h[v] = kH3d;
            xs[v] = x;
            ys[v] = yy + y;
        }
        gl_renderer_fg_source(ids, view, h, xs, ys);
    });
}

void BM_GeneratedFrame(benchmark::State& state) {
    const int method = static_cast<int>(state.range(0));
    if (!egl_test::install()) {
        state.SkipWithError(egl_test::why().c_str());
        return;
    }
    g::request_internal_scale(2);
    if (!gl_renderer_init_context(egl_test::window())) {
        state.SkipWithError("the renderer did not start");
        egl_test::uninstall();
        return;
    }
    gr_set_backend(GR_BACKEND_OPENGL);
    std::vector<uint16_t> vram(1024 * 512, 0);
    g::GL_BACKEND.init(vram.data());
    upload_textures(g::GL_BACKEND);
    setenv("PSX_FRAME_GEN_FORCE", "1", 1);
    gl_renderer_set_frame_generation(1);
    gl_renderer_set_frame_generation_method(method);
    gl_renderer_render_thread_measure(1);
    if (!gl_renderer_render_thread_start(3)) {
        state.SkipWithError("the render thread did not start");
        gl_renderer_shutdown();
        egl_test::uninstall();
        return;
    }
    // A 6 fps game on a 120 Hz display: llvmpipe's real frame (about 0.1 s) ends well inside
    // each period, so the generated frames after it are drawn rather than overtaken.
    gl_renderer_frame_gen_configure(120, 6);
    const GpuRendererBackend& b = *gl_backend_get();
    gl_renderer_present_vram(0, 0, kFrameW, kFrameH, 0, 0);
    gl_renderer_present_vram(0, 256, kFrameW, kFrameH, 0, 0);
    int k = 0;
    for (auto _ : state) {
        const int y = (k++ & 1) * 256;
        b.set_draw_area(0, y, kFrameW - 1, y + kFrameH - 1);
        b.set_draw_offset(0, 0);
        sourced_scene_frame(b, y, k);
        gl_renderer_present_vram(0, y, kFrameW, kFrameH, 0, 0);
        gl_renderer_render_thread_frame_boundary();
    }
    gl_renderer_render_thread_sync("bench");
    uint64_t generated = 0, samples = 0, total_ns = 0;
    gl_renderer_frame_gen_costs(&generated, &samples, &total_ns);
    const double real_ms = g::rtc_real_frame_avg_s() * 1e3;
    const double gen_ms = samples ? static_cast<double>(total_ns) / static_cast<double>(samples) / 1e6 : 0;
    state.counters["real_ms"] = real_ms;
    state.counters["gen_ms"] = gen_ms;
    state.counters["ratio"] = real_ms > 0 ? gen_ms / real_ms : 0;
    state.counters["generated"] = static_cast<double>(generated);
    state.counters["reprojected"] = static_cast<double>(g::rp_stats().reprojected);
    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_stop();
    gl_renderer_render_thread_measure(0);
    unsetenv("PSX_FRAME_GEN_FORCE");
    gl_renderer_shutdown();
    gr_set_backend(GR_BACKEND_SOFTWARE);
    egl_test::uninstall();
}
BENCHMARK(BM_GeneratedFrame)
    ->ArgName("reprojection")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
