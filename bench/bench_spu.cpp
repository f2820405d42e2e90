// SPU render throughput: 24 voices looping ADPCM at mixed pitches with envelopes, the
// reverb on over a real work area (the documented "room" setting), and CD audio off;
// in the default model with the high-quality shadow mix off and on, and in the source
// model. The "realtime_x" counter is frames rendered per host second over 44,100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"
#include "machine/clock/guest_clock.h"

namespace {

void w(uint32_t off, uint16_t v) { spu_write(0x1F801C00u + off, v); }

// A 28-sample saw per block, eight blocks looping: real ADPCM work at every filter.
void upload_sample(uint32_t addr) {
    w(0x1A6, (uint16_t)(addr / 8));
    for (int b = 0; b < 8; ++b) {
        const uint8_t header = (uint8_t)(((b % 5) << 4) | (4 + b % 6));
        const uint8_t flags = b == 0 ? 0x04 : b == 7 ? 0x03 : 0x00;
        w(0x1A8, (uint16_t)(header | flags << 8));
        for (int i = 0; i < 7; ++i) w(0x1A8, (uint16_t)(0x9BDF + 0x1111 * ((b + i) % 3)));
    }
}

void setup(bool source_model, bool shadow) {
    unsetenv("PSX_AUDIO_SHADOW");
    spu_shadow_set_enabled(shadow);
    if (source_model)
        setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    else
        unsetenv("PSX_GPU_DMA_MODEL");
    psx_cycles_reset_for_boot();
    psx_cycle_count = 0;
    spu_init();
    upload_sample(0x1000);
    static const uint16_t kRoom[32] = {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80,
                                       0x5800, 0x5300, 0x04D6, 0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF,
                                       0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
                                       0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000};
    for (int i = 0; i < 32; ++i) w(0x1C0 + 2 * i, kRoom[i]);
    w(0x184, 0x3000);
    w(0x186, 0x3000);
    w(0x1A2, (uint16_t)((0x80000 - 0x26C0) / 8));
    w(0x180, 0x3FFF);
    w(0x182, 0x3FFF);
    for (int v = 0; v < 24; ++v) {
        const uint32_t o = 16u * v;
        w(o + 0, (uint16_t)(0x1000 + 0x100 * v));
        w(o + 2, v % 3 == 0 ? (uint16_t)0x8000 | 0x2A : (uint16_t)0x0C00); // some sweeping
        w(o + 4, (uint16_t)(0x0400 + 0x0233 * v));                         // 0.25x .. 1.5x
        w(o + 6, 0x1000 / 8);
        w(o + 8, (uint16_t)(0x80FF - 0x0300 * (v % 8))); // exponential attacks
        w(o + 10, (uint16_t)(0x5FC0 | (v % 16)));
    }
    w(0x198, 0xFFFF);
    w(0x19A, 0x00FF);
    w(0x1AA, 0xC080);
    w(0x188, 0xFFFF);
    w(0x18A, 0x00FF);
}

void BM_SpuRender(benchmark::State& state) {
    setup(state.range(0) != 0, state.range(1) != 0);
    constexpr uint32_t kFrames = 2048;
    uint64_t frames = 0;
    for (auto _ : state) {
        psx_cycle_count += (uint64_t)kFrames * 768;
        spu_catch_up();
        spu_output_flush();
        frames += kFrames;
    }
    state.counters["frames_per_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
    state.counters["realtime_x"] = benchmark::Counter((double)frames / 44100.0, benchmark::Counter::kIsRate);
    SpuDebugInfo info;
    spu_debug_info(&info);
    if (info.nonzero_frames == 0) state.SkipWithError("the mix was silent");
    if (state.range(1)) {
        SpuShadowInfo hq;
        spu_shadow_get_info(&hq);
        state.counters["shadow_proven"] = hq.proven;
    }
    unsetenv("PSX_GPU_DMA_MODEL");
    spu_shadow_set_enabled(0);
}
BENCHMARK(BM_SpuRender)
    ->ArgNames({"source_model", "shadow"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace
