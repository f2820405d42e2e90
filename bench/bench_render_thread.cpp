// bench_gl_draw's scene (600 Gouraud-shaded textured triangles a frame) issued by the
// emulator thread, once through GL_BACKEND drawing at once and once through GL_RT_BACKEND
// with the render thread drawing (Mesa's llvmpipe over surfaceless EGL). Reported per frame:
//   emu_cpu_us  CPU time of the emulator thread: the backend calls and the end of the frame
//               (direct: the batch flush; render thread: the frame boundary). Waiting for the
//               render thread to catch up sleeps and costs no CPU.
//   fps         frames per second, the GPU's work included.
// The render thread's emu_cpu_us should be at most 0.3 of the direct one.
//
//   ./build/bench/bench_render_thread --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <time.h>

#include <vector>

#include "gl_draw_scene.h"
#include "gl_egl_driver.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/thread/rt_executor.h"

namespace {

namespace g = psx::gl;

using namespace gl_draw_scene;

void BM_SceneFrame(benchmark::State& state) {
    const bool threaded = state.range(0) != 0;
    if (!egl_test::install()) {
        state.SkipWithError(egl_test::why().c_str());
        return;
    }
    g::request_internal_scale(1);
    if (!gl_renderer_init_context(egl_test::window())) {
        state.SkipWithError("the renderer did not start");
        egl_test::uninstall();
        return;
    }
    gr_set_backend(GR_BACKEND_OPENGL);
    std::vector<uint16_t> vram(1024 * 512, 0);
    g::GL_BACKEND.init(vram.data());
    upload_textures(g::GL_BACKEND);
    if (threaded && !gl_renderer_render_thread_start(3)) {
        state.SkipWithError("the render thread did not start");
        gl_renderer_shutdown();
        egl_test::uninstall();
        return;
    }
    const GpuRendererBackend& b = *gl_backend_get();
    double cpu = 0;
    for (auto _ : state) {
        const double start = thread_cpu_seconds();
        scene_frame(b);
        if (threaded) {
            gl_renderer_render_thread_frame_boundary();
        } else {
            g::flush_flat_batch_impl();
            g::flush_tex_batch_impl();
        }
        cpu += thread_cpu_seconds() - start;
        if (!threaded) g::gl.Finish();
    }
    if (threaded) gl_renderer_render_thread_sync("bench");
    const double frames = static_cast<double>(state.iterations());
    state.counters["emu_cpu_us"] = cpu / frames * 1e6;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    gl_renderer_shutdown();
    gr_set_backend(GR_BACKEND_SOFTWARE);
    egl_test::uninstall();
}
BENCHMARK(BM_SceneFrame)->ArgName("render_thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
