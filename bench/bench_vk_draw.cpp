// The Vulkan renderer's drawing on Mesa's lavapipe at scale 1: bench_sw_raster's scene (a
// 20 x 15 grid of 16 x 16 Gouraud-shaded textured quads, 600 triangles, half on a 4-bit CLUT
// page and half 15-bit, one in four semi-transparent; texture and CLUT uploaded once) through
// the Vulkan operations table, each frame ended by a read-back of the frame into the CPU
// copy. Reported per frame:
//   fps          Vulkan frames per second, read-back included;
//   sw_fps       the software rasteriser's frames per second on the same scene, same run;
//   ratio        fps / sw_fps (the goal is at least 0.25);
//   geo_flushes, tex_flushes  batch flushes;
//   passes       render passes begun on the VRAM image;
//   packs        packs of the drawing into the raw mirror;
//   wait_us      microseconds waiting for the device's queue;
//   cpu_ms       the process's CPU time (every thread, the device's included): steadier than
//                fps on a busy machine;
//   faults       minor page faults (freshly mapped heap);
//   switches     context switches of every thread (hand-offs to and inside the device).
// Needs a display for the window the device presents to:
//   VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json xvfb-run -a ./build/bench/bench_vk_draw
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>
#include <vector>

#include "gl_draw_scene.h"
#include "gpu/sw/sw_renderer.h"
#include "platform/platform.h"
#include "render_vk/vk_backend_slots.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_state.h"
#include "render_vk/vk_test_entry.h"

namespace {

using namespace gl_draw_scene;
namespace vk = psx::vk;

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long minor_faults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Every thread's context switches: each hand-off between the renderer, the device's queue and
// its worker threads costs some, so fewer per frame means fewer hand-offs.
long context_switches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// Frames per second of the software rasteriser over the same scene.
double software_fps(int frames) {
    std::vector<uint16_t> vram(1024 * 512, 0);
    GpuRendererBackend sw{};
    sw_backend_fill_ops(&sw);
    sw_renderer_set_scale(1);
    sw.init(vram.data());
    upload_textures(sw);
    scene_frame(sw);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        scene_frame(sw);
        benchmark::DoNotOptimize(vram.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return frames / took.count();
}

void BM_VkDrawFrame(benchmark::State& state) {
    if (!psx::platform::video_start()) {
        state.SkipWithError("no video (run under xvfb-run)");
        return;
    }
    psx::platform::WindowRequest request;
    request.title = "bench_vk_draw";
    request.vulkan = true;
    request.hidden = true;
    psx::platform::Window* window = psx::platform::window_create(request);
    std::vector<uint16_t> vram(1024 * 512, 0);
    const GpuRendererBackend& b = vk::backend_table();
    b.init(vram.data());
    vk::vkb_set_scale(1);
    if (!window || !vk_renderer_init_context(window)) {
        state.SkipWithError("the renderer did not start");
        if (window) psx::platform::window_destroy(window);
        return;
    }
    upload_textures(b);
    std::vector<uint16_t> frame(kFrameW * kFrameH);
    scene_frame(b);
    b.vram_transfer_out(0, 0, kFrameW, kFrameH, frame.data());

    const vk::Counters before = vk::state().counters;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    const long faults_start = minor_faults();
    const long switches_start = context_switches();
    for (auto _ : state) {
        scene_frame(b);
        b.vram_transfer_out(0, 0, kFrameW, kFrameH, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = process_cpu_seconds() - cpu_start;
    const vk::Counters& after = vk::state().counters;
    const double frames = static_cast<double>(state.iterations());
    const double fps = frames / took.count();
    state.counters["fps"] = fps;
    state.counters["cpu_ms"] = cpu * 1000.0 / frames;
    state.counters["faults"] = static_cast<double>(minor_faults() - faults_start) / frames;
    state.counters["switches"] = static_cast<double>(context_switches() - switches_start) / frames;
    state.counters["geo_flushes"] = static_cast<double>(after.geo - before.geo) / frames;
    state.counters["tex_flushes"] = static_cast<double>(after.tex - before.tex) / frames;
    state.counters["passes"] = static_cast<double>(after.pass - before.pass) / frames;
    state.counters["wait_us"] = static_cast<double>(after.wait_us - before.wait_us) / frames;
    state.counters["packs"] = static_cast<double>(after.pack - before.pack) / frames;
    vk_renderer_shutdown();
    psx::platform::window_destroy(window);
    const double sw = software_fps(200);
    state.counters["sw_fps"] = sw;
    state.counters["ratio"] = fps / sw;
}
BENCHMARK(BM_VkDrawFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
