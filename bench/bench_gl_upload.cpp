// A whole-VRAM upload flush on the OpenGL renderer (Mesa llvmpipe over surfaceless EGL):
// queue (0, 0)-(1023, 511), convert it, upload both images and copy it up into the
// high-resolution surface, against a memcpy of the same 1 MiB. The flush is timed with and
// without waiting for the GPU (glFinish), since llvmpipe runs the copy-up lazily. With
// PSX_RUNTIME_PERF_DIAG=1 the flush's own statistics split its time into conversion,
// texture uploads and the copy-up.
//
//   LIBGL_ALWAYS_SOFTWARE=1 PSX_RUNTIME_PERF_DIAG=1 ./build/bench/bench_gl_upload --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gl_egl_driver.h"
#include "machine/core/host_time.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/vram/vram_coherence.h"

namespace {

namespace g = psx::gl;
constexpr size_t kWords = 1024 * 512;

std::vector<uint16_t> pattern() {
    std::vector<uint16_t> v(kWords);
    uint32_t seed = 86;
    for (uint16_t& w : v) {
        seed = seed * 1103515245u + 12345u;
        w = static_cast<uint16_t>(seed >> 16);
    }
    return v;
}

// The pipeline at `scale` with the VRAM bound to a buffer of ours; false when no context.
bool start(int scale, std::vector<uint16_t>& vram) {
    if (!egl_test::install()) return false;
    g::request_internal_scale(scale);
    gl_renderer_set_swap_interval(0);
    g::s_vram_main = g::s_vram_bound = vram.data();
    return gl_renderer_init_context(egl_test::window()) == 1;
}

void stop() {
    gl_renderer_shutdown();
    g::s_vram_main = g::s_vram_bound = nullptr;
    egl_test::uninstall();
}

void BM_WholeVramUploadFlush(benchmark::State& state) {
    std::vector<uint16_t> vram = pattern();
    const bool finish = state.range(1) != 0;
    if (!start(static_cast<int>(state.range(0)), vram)) {
        state.SkipWithError("no GL 3.3 context");
        return;
    }
    g::flush_cpu_upload();
    g::gl.Finish();
    for (auto _ : state) {
        g::up_add(0, 0, 1023, 511);
        g::flush_cpu_upload();
        if (finish) g::gl.Finish();
    }
    g::gl.Finish();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWords * 2);
    // With PSX_RUNTIME_PERF_DIAG set: where a flush's time went, in microseconds.
    const g::UploadStats s = g::upload_stats();
    if (s.flushes) {
        const double us = 1e6 / static_cast<double>(psx_host_perf_frequency()) / static_cast<double>(s.flushes);
        state.counters["convert_us"] = static_cast<double>(s.convert_ticks) * us;
        state.counters["upload_us"] = static_cast<double>(s.upload_ticks) * us;
        state.counters["copy_up_us"] = static_cast<double>(s.copy_ticks) * us;
    }
    g::upload_stats_reset();
    stop();
}
BENCHMARK(BM_WholeVramUploadFlush)
    ->ArgNames({"scale", "finish"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_MemcpyVram(benchmark::State& state) {
    std::vector<uint16_t> from = pattern(), to(kWords);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kWords * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWords * 2);
}
BENCHMARK(BM_MemcpyVram)->Unit(benchmark::kMicrosecond);

} // namespace
