// Software rasteriser throughput on a fixed 320 x 240 scene: a 20 x 15 grid of 16 x 16
// Gouraud-shaded textured quads (600 triangles) covering every pixel, half on a 4-bit CLUT
// page and half 15-bit, one in four semi-transparent. Texture and CLUT are uploaded once; a
// frame is the backend calls the scene's GP0 commands produce. The memcpy of one frame's
// pixels is a baseline for how loaded the machine is during the run.
//
//   ./build/bench/bench_sw_raster --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gpu/sw/sw_renderer.h"

namespace {

constexpr int kFrameW = 320, kFrameH = 240, kQuad = 16;
constexpr uint16_t kClutX = 768, kClutY = 500;
constexpr uint16_t kPage4 = 8;              // 4-bit, VRAM column 512
constexpr uint16_t kPage15 = 10 | (2 << 7); // 15-bit, VRAM column 640

struct Scene {
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512, 0);

    Scene(int scale) {
        sw_renderer_set_scale(scale);
        sw_renderer_init(vram.data());
        // Textures from a fixed generator: some texels transparent, some with bit 15.
        std::vector<uint16_t> tex(256 * 256);
        uint32_t seed = 12345;
        for (uint16_t& t : tex) {
            seed = seed * 1103515245u + 12345u;
            t = static_cast<uint16_t>(seed >> 16);
            if ((t & 0x3F) == 0) t = 0;
        }
        sw_vram_transfer_in(512, 0, 64, 256, tex.data());  // 4-bit indices: 256 x 256 texels
        sw_vram_transfer_in(640, 0, 256, 256, tex.data()); // 15-bit texels
        uint16_t clut[16];
        for (int i = 0; i < 16; ++i) clut[i] = static_cast<uint16_t>(i == 0 ? 0 : (i * 0x0843) | (i & 4 ? 0x8000 : 0));
        sw_vram_transfer_in(kClutX, kClutY, 16, 1, clut);
        sw_set_draw_area(0, 0, kFrameW - 1, kFrameH - 1);
    }
    ~Scene() { sw_renderer_set_scale(1); }

    void frame() {
        int q = 0;
        for (int gy = 0; gy < kFrameH / kQuad; ++gy) {
            for (int gx = 0; gx < kFrameW / kQuad; ++gx, ++q) {
                const int x0 = gx * kQuad, y0 = gy * kQuad, x1 = x0 + kQuad, y1 = y0 + kQuad;
                const int u0 = (gx * 37) & 0xE0, v0 = (gy * 53) & 0xE0;
                const uint16_t page = (q & 1) ? kPage15 : kPage4;
                const bool semi = (q & 3) == 3;
                sw_set_semi_transparency(semi, (q >> 2) & 3);
                const uint32_t c0 = 0x808080, c1 = 0x40A0FF, c2 = 0xFF6020, c3 = 0x30C060;
                sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y0, u0 + kQuad, v0, c1, x0, y1, u0, v0 + kQuad,
                                                 c2, kClutX, kClutY, page, 0);
                sw_draw_shaded_textured_triangle(x0, y1, u0, v0 + kQuad, c2, x1, y0, u0 + kQuad, v0, c1, x1, y1,
                                                 u0 + kQuad, v0 + kQuad, c3, kClutX, kClutY, page, 0);
            }
        }
    }
};

void report(benchmark::State& state, double pixels_per_frame) {
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * pixels_per_frame / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_SwRasterFrame(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.frame();
        benchmark::DoNotOptimize(scene.vram.data());
        benchmark::ClobberMemory();
    }
    report(state, kFrameW * kFrameH * static_cast<double>(state.range(0) * state.range(0)));
}
BENCHMARK(BM_SwRasterFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrameBaseline(benchmark::State& state) {
    std::vector<uint16_t> src(kFrameW * kFrameH, 0x1234), dst(kFrameW * kFrameH);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    report(state, kFrameW * kFrameH);
}
BENCHMARK(BM_MemcpyFrameBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
