// The present helpers' costs. 60 FPS smoothing of a repeated picture (hash and compare),
// a blended one and a scene cut, at 640 x 480 and 2560 x 1920, beside a plain copy of the
// same frame in the same run (goal: at most 3 times the copy). A 1280 x 960 screenshot
// converted and encoded as PNG, as a share of one 60 Hz frame ("share_of_60hz"; goal
// below 0.5); the same with the crash-safe file write (fsync included) for reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/session/mod_presentation.h"
#include "platform/png_writer.h"
#include "frontend/present/present_smoothing.h"

namespace {

using psx::frontend::smooth_60_present;
using psx::frontend::smooth_60_reset;

constexpr double kFrameSeconds60 = 1.0 / 60.0;

std::vector<uint32_t> picture(size_t n, uint32_t seed) {
    std::vector<uint32_t> f(n);
    for (size_t i = 0; i < n; ++i) f[i] = 0xFF000000u | (static_cast<uint32_t>(i * 2654435761u + seed) >> 8 & 0x3F3F3F);
    return f;
}

void BM_FrameCopy(benchmark::State& state) {
    const auto w = static_cast<size_t>(state.range(0)), h = static_cast<size_t>(state.range(1));
    const auto src = picture(w * h, 1);
    std::vector<uint32_t> dst(w * h);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

void BM_Smooth60Repeated(benchmark::State& state) {
    const auto w = static_cast<unsigned>(state.range(0)), h = static_cast<unsigned>(state.range(1));
    psx_smooth_60fps_set(1);
    smooth_60_reset();
    auto a = picture(size_t{w} * h, 1);
    smooth_60_present(a.data(), w, h, true);
    for (auto _ : state) {
        smooth_60_present(a.data(), w, h, true);
        benchmark::ClobberMemory();
    }
    smooth_60_reset();
}

// The present after a repeat: blend (similar pictures) or cut (unrelated ones).
void after_repeat(benchmark::State& state, uint32_t next_seed, bool invert) {
    const auto w = static_cast<unsigned>(state.range(0)), h = static_cast<unsigned>(state.range(1));
    psx_smooth_60fps_set(1);
    smooth_60_reset();
    const auto a = picture(size_t{w} * h, 1);
    auto b = picture(size_t{w} * h, next_seed);
    if (invert)
        for (auto& p : b) p = 0xFF000000u | (~p & 0xFFFFFF) | 0xC0C0C0;
    auto work = a;
    for (auto _ : state) {
        state.PauseTiming();
        work = a;
        smooth_60_present(work.data(), w, h, true);
        smooth_60_present(work.data(), w, h, true); // the repeat
        work = b;
        state.ResumeTiming();
        smooth_60_present(work.data(), w, h, true);
        benchmark::ClobberMemory();
    }
    smooth_60_reset();
}

void BM_Smooth60Blended(benchmark::State& state) { after_repeat(state, 1 + 64, false); }
void BM_Smooth60Cut(benchmark::State& state) { after_repeat(state, 1, true); }

void BM_ShotPng1280x960(benchmark::State& state) {
    const uint32_t w = 1280, h = 960;
    const auto argb = picture(size_t{w} * h, 7);
    std::vector<uint8_t> rgb(size_t{w} * h * 3);
    std::string png;
    for (auto _ : state) {
        for (size_t i = 0; i < argb.size(); ++i) {
            rgb[i * 3 + 0] = static_cast<uint8_t>(argb[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(argb[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(argb[i]);
        }
        psx::platform::png_encode_rgb(rgb.data(), w, h, &png);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["share_of_60hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / (1.0 / kFrameSeconds60),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ShotPngFile1280x960(benchmark::State& state) {
    const uint32_t w = 1280, h = 960;
    const std::vector<uint8_t> rgb(size_t{w} * h * 3, 0x40);
    const auto path = std::filesystem::temp_directory_path() / "vdz_bench_shot.png";
    for (auto _ : state) benchmark::DoNotOptimize(psx::platform::png_write_rgb(path, rgb.data(), w, h, nullptr));
    std::filesystem::remove(path);
    state.counters["share_of_60hz"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / (1.0 / kFrameSeconds60),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#define SIZES Args({640, 480})->Args({2560, 1920})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_FrameCopy)->SIZES;
BENCHMARK(BM_Smooth60Repeated)->SIZES;
BENCHMARK(BM_Smooth60Blended)->SIZES;
BENCHMARK(BM_Smooth60Cut)->SIZES;
BENCHMARK(BM_ShotPng1280x960)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShotPngFile1280x960)->Unit(benchmark::kMillisecond);

} // namespace
