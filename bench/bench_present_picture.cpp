// The CPU picture of the software present path: a 640 x 480 15-bit display converted pixel
// by pixel through the GPU's colour table, then blended with the frame before it. Frames
// per second and how many times the guest's 59.94 Hz that is ("times_realtime").
// Goal: at least 10 times real time (under 1.7 ms a frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/present/present_blend.h"
#include "frontend/present/present_paths.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_ports.h"

namespace {

constexpr double kGuestHz = 59.94;
constexpr int kWidth = 640, kLines = 480;

GpuDisplayInfo display_640x480() {
    for (int i = 0; i < 1024 * 512; ++i) vram[i] = static_cast<uint16_t>(i * 2654435761u >> 17);
    GpuDisplayInfo info{};
    info.width = kWidth;
    info.height = kLines;
    info.screen_height = kLines;
    return info;
}

void set_rate_counters(benchmark::State& state) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["times_realtime"] = benchmark::Counter(frames / kGuestHz, benchmark::Counter::kIsRate);
}

void BM_CpuPicture640x480(benchmark::State& state) {
    const GpuDisplayInfo info = display_640x480();
    std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kLines);
    for (auto _ : state) {
        psx::frontend::cpu_picture_plain(info, picture.data(), kWidth, kLines);
        benchmark::DoNotOptimize(picture.data());
    }
    set_rate_counters(state);
}
BENCHMARK(BM_CpuPicture640x480);

void BM_CpuPicture640x480WithBlend(benchmark::State& state) {
    const GpuDisplayInfo info = display_640x480();
    std::vector<uint32_t> picture(static_cast<size_t>(kWidth) * kLines);
    psx::frontend::present_blend_reset();
    for (auto _ : state) {
        psx::frontend::cpu_picture_plain(info, picture.data(), kWidth, kLines);
        psx::frontend::present_blend_apply(picture.data(), picture.size());
        benchmark::DoNotOptimize(picture.data());
    }
    set_rate_counters(state);
}
BENCHMARK(BM_CpuPicture640x480WithBlend);

} // namespace
