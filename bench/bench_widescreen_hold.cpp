// The 4:3 hold decision is asked per primitive: 10,000 calls of gpu_ws_present_native_43
// in one frame beside 10,000 calls of gpu_get_display_info (goal: at most 2 times its
// cost). Three cases: held for lack of gameplay, widened by a title flag, and widened by
// the 3D-scene heuristic behind a gameplay gate (the longest path).
#include <benchmark/benchmark.h>

#include "enhance/widescreen.h"
#include "gpu/display_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"

namespace {

constexpr int kCalls = 10000;
constexpr uint32_t kWord = 0x80010000u;

enum Case { kHeld, kFlag, kHeuristic };

void machine(Case c) {
    static CPUState ctx;
    vdz_test::reset_machine(&ctx);
    psx::ws::reset_for_tests();
    s_frame_count = 5000;
    psx_write_word(0x1F801814u, 0x03000000u);
    psx_write_word(0x1F801814u, 0x08000001u);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    if (c == kFlag) gpu_ws_set_full_2d(1);
    if (c == kHeuristic) {
        const uint32_t v = 1;
        psx_write_word(kWord, 1);
        gpu_ws_set_gameplay_state_gate(kWord, &v, 1);
    }
}

void BM_DisplayInfo(benchmark::State& state) {
    machine(kHeld);
    GpuDisplayInfo info;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(gpu_get_display_info(&info));
        benchmark::ClobberMemory();
    }
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PresentNative43(benchmark::State& state) {
    machine(static_cast<Case>(state.range(0)));
    int sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) sum += gpu_ws_present_native_43();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(state.range(0) == kHeld ? "held" : state.range(0) == kFlag ? "full_2d" : "gate+heuristic");
}

BENCHMARK(BM_DisplayInfo);
BENCHMARK(BM_PresentNative43)->Arg(kHeld)->Arg(kFlag)->Arg(kHeuristic);

} // namespace
