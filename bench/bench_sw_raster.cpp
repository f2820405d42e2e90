// Software rasteriser throughput on a fixed 320 x 240 scene: a 20 x 15 grid of 16 x 16
// Gouraud-shaded textured quads (600 triangles) covering every pixel, half on a 4-bit CLUT
// page and half 15-bit, one in four semi-transparent. Texture and CLUT are uploaded once; a
// frame is the backend calls the scene's GP0 commands produce. The same scene also goes in
// as its fixed GP0 command stream (300 gouraud-textured quads) through gpu_write_gp0, so
// intake and primitive assembly are measured with the drawing. The memcpy of one frame's
// pixels is a baseline for how loaded the machine is during the run.
//
//   ./build/bench/bench_sw_raster --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/sw/sw_renderer.h"
#include "machine/cpu/cpu_state.h"
#include "support/test_bios_backend.h"

namespace {

constexpr int kFrameW = 320, kFrameH = 240, kQuad = 16;
constexpr uint16_t kClutX = 768, kClutY = 500;
constexpr uint16_t kPage4 = 8;              // 4-bit, VRAM column 512
constexpr uint16_t kPage15 = 10 | (2 << 7); // 15-bit, VRAM column 640

// Textures from a fixed generator: some texels transparent, some with bit 15.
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

struct Scene {
    std::vector<uint16_t> vram = std::vector<uint16_t>(1024 * 512, 0);

    Scene(int scale) {
        sw_renderer_set_scale(scale);
        sw_renderer_init(vram.data());
        const Textures t;
        sw_vram_transfer_in(512, 0, 64, 256, t.texels.data());  // 4-bit indices: 256 x 256 texels
        sw_vram_transfer_in(640, 0, 256, 256, t.texels.data()); // 15-bit texels
        sw_vram_transfer_in(kClutX, kClutY, 16, 1, t.clut);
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

// The scene as a game sends it: drawing environment, then one 3Ch (3Eh when semi-transparent)
// command per quad, whose two triangles are the ones Scene::frame draws.
std::vector<uint32_t> scene_gp0_stream() {
    std::vector<uint32_t> words = {0xE3000000u, 0xE4000000u | ((kFrameH - 1) << 10) | (kFrameW - 1), 0xE5000000u,
                                   0xE6000000u};
    auto vtx = [](int x, int y) { return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x); };
    auto tc = [](int u, int v, uint32_t attr) {
        return attr << 16 | static_cast<uint32_t>(v) << 8 | static_cast<uint32_t>(u);
    };
    const uint32_t clut = kClutX / 16u | kClutY << 6;
    int q = 0;
    for (int gy = 0; gy < kFrameH / kQuad; ++gy) {
        for (int gx = 0; gx < kFrameW / kQuad; ++gx, ++q) {
            const int x0 = gx * kQuad, y0 = gy * kQuad, x1 = x0 + kQuad, y1 = y0 + kQuad;
            const int u0 = (gx * 37) & 0xE0, v0 = (gy * 53) & 0xE0;
            const uint32_t page = ((q & 1) ? kPage15 : kPage4) | static_cast<uint32_t>((q >> 2) & 3) << 5;
            const uint32_t command = (q & 3) == 3 ? 0x3E000000u : 0x3C000000u;
            const uint32_t quad[12] = {command | 0x808080u, vtx(x0, y0), tc(u0, v0, clut),
                                       0x40A0FFu,           vtx(x1, y0), tc(u0 + kQuad, v0, page),
                                       0xFF6020u,           vtx(x0, y1), tc(u0, v0 + kQuad, 0),
                                       0x30C060u,           vtx(x1, y1), tc(u0 + kQuad, v0 + kQuad, 0)};
            words.insert(words.end(), quad, quad + 12);
        }
    }
    return words;
}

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

void BM_Gp0StreamFrame(benchmark::State& state) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    // The same textures and palette, uploaded through GP0 once.
    const Textures t;
    auto upload = [](int x, int y, int w, int h, const uint16_t* pixels) {
        gpu_write_gp0(0xA0000000u);
        gpu_write_gp0(static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x));
        gpu_write_gp0(static_cast<uint32_t>(h) << 16 | static_cast<uint32_t>(w));
        for (int i = 0; i < w * h; i += 2) gpu_write_gp0(pixels[i] | static_cast<uint32_t>(pixels[i + 1]) << 16);
    };
    upload(512, 0, 64, 256, t.texels.data());
    upload(640, 0, 256, 256, t.texels.data());
    upload(kClutX, kClutY, 16, 1, t.clut);
    const std::vector<uint32_t> stream = scene_gp0_stream();
    for (uint32_t w : stream) gpu_write_gp0(w);
    if (vram[8 * 1024 + 8] == 0 && vram[200 * 1024 + 300] == 0) state.SkipWithError("the stream drew nothing");
    for (auto _ : state) {
        for (uint32_t w : stream) gpu_write_gp0(w);
        benchmark::DoNotOptimize(vram);
        benchmark::ClobberMemory();
    }
    report(state, kFrameW * kFrameH);
}
BENCHMARK(BM_Gp0StreamFrame)->Unit(benchmark::kMicrosecond);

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
