// Render-thread cost of a generated frame against the real frame of the same scene
// (bench_gl_draw's 600 shaded textured triangles with their vertex sources, a camera pan,
// double buffered at scale 2, Mesa's llvmpipe over surfaceless EGL), by redraw and by
// reprojection, forced so that every flip starts a sequence. Real and generated frames
// alternate on the render thread, so load from elsewhere falls on both sides alike; every
// frame's own sample is kept (CPU time on the render thread and GPU time from its time
// query), the warm-up ones dropped. Reported per method, medians over the run:
//   real_ms   one real frame: its records, its drawing and its present, without the swap
//             (cost = the larger of CPU and GPU time, as the cost model takes it)
//   gen_ms    one generated frame: save, copy or warp, replay, edge strips, compose and
//             restore, without the swap (same cost rule)
//   ratio     gen_ms / real_ms; goal: below 1 for redraw
//   *_cpu_ms, *_gpu_ms  the two parts' medians
//   *_iqr     the interquartile range of the cost, as a share of its median
//   real_n, gen_n  samples behind the medians
//   generated frames generated over the run; reprojected: drawn by the reprojection
//   rp_class_ms, rp_draw_ms  the last reprojection's classification (once per real frame)
//             and warp-and-fill times, CPU side
//
//   ./build/bench/bench_frame_generation
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "gl_draw_scene.h"
#include "gl_egl_driver.h"
#include "gpu/renderer.h"
#include "gpu/seams/render_gl.h"
#include "render_gl/framegen/fg_reproject.h"
#include "render_gl/framegen/frame_generation.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/thread/rt_costs.h"
#include "render_gl/thread/rt_executor.h"

namespace {

namespace g = psx::gl;

using namespace gl_draw_scene;

// One frame's CPU and GPU seconds.
struct Sample {
    double cpu = 0, gpu = 0;
    double cost() const { return std::max(cpu, gpu); }
};

std::mutex s_samples_mutex;
std::vector<Sample> s_real, s_gen;

void on_real(uint64_t cpu_ns, uint64_t gpu_ns) {
    const std::lock_guard<std::mutex> lock(s_samples_mutex);
    s_real.push_back({static_cast<double>(cpu_ns) * 1e-9, static_cast<double>(gpu_ns) * 1e-9});
}

void on_generated(double cpu_s, double gpu_s) {
    const std::lock_guard<std::mutex> lock(s_samples_mutex);
    s_gen.push_back({cpu_s, gpu_s});
}

// The q-quantile (0..1) of values, nearest rank; 0 for none.
double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// The first frames pay for surfaces, programs and caches being made; the cost model drops
// them too.
constexpr size_t kWarmUp = 6;

struct Summary {
    double cost = 0, cpu = 0, gpu = 0, iqr = 0;
    size_t n = 0;
};

Summary summarise(const std::vector<Sample>& all) {
    Summary r;
    if (all.size() <= kWarmUp) return r;
    std::vector<double> cost, cpu, gpu;
    for (size_t i = kWarmUp; i < all.size(); ++i) {
        cost.push_back(all[i].cost());
        cpu.push_back(all[i].cpu);
        gpu.push_back(all[i].gpu);
    }
    r.n = cost.size();
    r.cost = quantile(cost, 0.5);
    r.cpu = quantile(cpu, 0.5);
    r.gpu = quantile(gpu, 0.5);
    r.iqr = r.cost > 0 ? (quantile(cost, 0.75) - quantile(cost, 0.25)) / r.cost : 0;
    return r;
}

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
    {
        const std::lock_guard<std::mutex> lock(s_samples_mutex);
        s_real.clear();
        s_gen.clear();
    }
    g::rtc_set_frame_observer(on_real);
    g::fg_set_cost_observer(on_generated);
    if (!gl_renderer_render_thread_start(3)) {
        state.SkipWithError("the render thread did not start");
        gl_renderer_shutdown();
        egl_test::uninstall();
        return;
    }
    // A 15 fps game on a 120 Hz display: llvmpipe's real frame ends well inside each period,
    // so a few generated frames are drawn between real ones rather than overtaken.
    gl_renderer_frame_gen_configure(120, 15);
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
    uint64_t generated = 0;
    gl_renderer_frame_gen_counts(&generated, nullptr);
    g::rtc_set_frame_observer(nullptr);
    g::fg_set_cost_observer(nullptr);
    Summary real, gen;
    {
        const std::lock_guard<std::mutex> lock(s_samples_mutex);
        real = summarise(s_real);
        gen = summarise(s_gen);
    }
    state.counters["real_ms"] = real.cost * 1e3;
    state.counters["gen_ms"] = gen.cost * 1e3;
    state.counters["ratio"] = real.cost > 0 ? gen.cost / real.cost : 0;
    state.counters["real_cpu_ms"] = real.cpu * 1e3;
    state.counters["real_gpu_ms"] = real.gpu * 1e3;
    state.counters["gen_cpu_ms"] = gen.cpu * 1e3;
    state.counters["gen_gpu_ms"] = gen.gpu * 1e3;
    state.counters["real_iqr"] = real.iqr;
    state.counters["gen_iqr"] = gen.iqr;
    state.counters["real_n"] = static_cast<double>(real.n);
    state.counters["gen_n"] = static_cast<double>(gen.n);
    state.counters["generated"] = static_cast<double>(generated);
    state.counters["reprojected"] = static_cast<double>(g::rp_stats().reprojected);
    state.counters["rp_class_ms"] = g::rp_stats().ms[1];
    state.counters["rp_draw_ms"] = g::rp_stats().ms[2];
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
