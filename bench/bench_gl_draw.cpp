// The direct OpenGL backend on Mesa's llvmpipe (surfaceless EGL) drawing bench_sw_raster's
// scene: a 20 x 15 grid of 16 x 16 Gouraud-shaded textured quads (600 triangles), half on a
// 4-bit CLUT page and half 15-bit, one in four semi-transparent. Reported per frame:
//   fps          frames per second, glFinish included (the GPU's work counts);
//   tex_flushes  textured batch flushes (draw submissions);
//   cpu_ratio    CPU time of the backend calls on this thread, glFinish excluded, over the
//                software rasteriser's CPU time for the same frame (measured in the same run).
//
//   ./build/bench/bench_gl_draw --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <vector>

#include "gl_draw_scene.h"
#include "gl_egl_driver.h"
#include "gpu/sw/sw_renderer.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_batch_settings.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"

namespace {

namespace g = psx::gl;

using namespace gl_draw_scene;

struct Textures {
    std::vector<uint16_t> texels = std::vector<uint16_t>(256 * 256);
    uint16_t clut[16];
    Textures() {
        uint32_t seed = 12345;
        for (uint16_t& t : texels) {
            seed = seed * 1103515245u + 12345u;
            t = static_cast<uint16_t>(seed >> 16);
            if ((t & 0x3F) == 0) t = 0;
        }
        for (int i = 0; i < 16; ++i) clut[i] = static_cast<uint16_t>(i == 0 ? 0 : (i * 0x0843) | (i & 4 ? 0x8000 : 0));
    }
};

GpuRendererBackend software_table() {
    GpuRendererBackend t{};
    sw_backend_fill_ops(&t);
    return t;
}

// CPU seconds per frame of the software rasteriser at 1x on the same scene.
double sw_frame_cpu_seconds(int frames) {
    std::vector<uint16_t> vram(1024 * 512, 0);
    sw_renderer_set_scale(1);
    sw_renderer_init(vram.data());
    const Textures t;
    sw_vram_transfer_in(512, 0, 64, 256, t.texels.data());
    sw_vram_transfer_in(640, 0, 256, 256, t.texels.data());
    sw_vram_transfer_in(kClutX, kClutY, 16, 1, t.clut);
    sw_set_draw_area(0, 0, kFrameW - 1, kFrameH - 1);
    const GpuRendererBackend sw = software_table();
    scene_frame(sw);
    const double start = thread_cpu_seconds();
    for (int i = 0; i < frames; ++i) scene_frame(sw);
    return (thread_cpu_seconds() - start) / frames;
}

void BM_GlDrawFrame(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    if (!egl_test::install()) {
        state.SkipWithError(egl_test::why().c_str());
        return;
    }
    g::request_internal_scale(scale);
    if (!gl_renderer_init_context(egl_test::window())) {
        state.SkipWithError("the renderer did not start");
        egl_test::uninstall();
        return;
    }
    std::vector<uint16_t> vram(1024 * 512, 0);
    const GpuRendererBackend& b = g::GL_BACKEND;
    b.init(vram.data());
    const Textures t;
    b.vram_transfer_in(512, 0, 64, 256, t.texels.data());
    b.vram_transfer_in(640, 0, 256, 256, t.texels.data());
    b.vram_transfer_in(kClutX, kClutY, 16, 1, t.clut);
    b.set_draw_area(0, 0, kFrameW - 1, kFrameH - 1);
    scene_frame(b);
    g::flush_flat_batch_impl();
    g::flush_tex_batch_impl();
    g::gl.Finish();

    uint64_t before[9], after[9];
    gl_renderer_batch_diag(before);
    double cpu = 0;
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        scene_frame(b);
        g::flush_flat_batch_impl();
        g::flush_tex_batch_impl();
        cpu += thread_cpu_seconds() - start;
        g::gl.Finish();
    }
    gl_renderer_batch_diag(after);
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["tex_flushes"] = static_cast<double>(after[0] - before[0]) / frames;
    state.counters["gl_cpu_us"] = cpu / frames * 1e6;
    const double sw = sw_frame_cpu_seconds(50);
    state.counters["sw_cpu_us"] = sw * 1e6;
    state.counters["cpu_ratio"] = sw > 0 ? (cpu / frames) / sw : 0.0;
    gl_renderer_shutdown();
    egl_test::uninstall();
}
BENCHMARK(BM_GlDrawFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
