// Guest cycles the cycle-timed GPU model services per host second, stepped from due point to
// due point as the device service does: idle, and fed a steady GP0 stream (flat and shaded
// triangles, a fill, a rectangle, a texture page word) whenever its queue has drained. The
// console runs 33,868,800 cycles a second; "x_console" is the multiple of that.
//
//   ./build/bench/bench_source_gpu --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"

namespace {

constexpr double kConsoleHz = 33868800.0;

int32_t no_extra(const SourceDispatchRecord*) { return 0; }

void bring_up() {
    static bool up = false;
    if (up) return;
    up = true;
    psx_cycle_count = 0;
    g_psx_cpu_step_boundary_cb = nullptr;
    source_gpu_runtime_set_dispatch_sink(no_extra);
    source_gpu_runtime_init();
    for (uint32_t w : {0xE3000000u, 0xE4000000u | 319u | (239u << 10), 0xE5000000u}) source_gpu_runtime_gp0(w);
}

// Steps to the next due point; returns the cycles covered. Once a frame return is pending
// (nothing takes it here: that is the CPU boundary's work) the model answers 0, so the due
// point is read from its service clock instead.
uint64_t step() {
    uint64_t d = source_gpu_runtime_cycles_to_event();
    if (d == 0) {
        SourceServiceSide side;
        source_gpu_runtime_copy(&side, nullptr);
        const uint64_t due = std::min(side.clock.raster_deadline, side.clock.slice_deadline);
        d = due > psx_cycle_count ? due - psx_cycle_count : 1;
    }
    psx_cycle_count += d;
    source_gpu_runtime_advance();
    return d;
}

void report(benchmark::State& state, uint64_t cycles) {
    state.counters["guest_cycles_per_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    state.counters["x_console"] =
        benchmark::Counter(static_cast<double>(cycles) / kConsoleHz, benchmark::Counter::kIsRate);
}

void BM_SourceGpuIdle(benchmark::State& state) {
    bring_up();
    uint64_t cycles = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) cycles += step();
    }
    report(state, cycles);
}
BENCHMARK(BM_SourceGpuIdle);

constexpr uint32_t kStream[] = {
    0x20406080u, 0x00100010u, 0x00100040u, 0x00400010u,                           // flat triangle
    0x30FF0000u, 0x00200020u, 0x0000FF00u, 0x00200060u, 0x000000FFu, 0x00600020u, // shaded triangle
    0x02102030u, 0x00000000u, 0x00100020u,                                        // fill 32 x 16
    0x60808080u, 0x00500050u, 0x00080008u,                                        // 8 x 8 rectangle
    0xE1000008u,                                                                  // texture page
};

void BM_SourceGpuStream(benchmark::State& state) {
    bring_up();
    uint64_t cycles = 0, words = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1024; ++i) {
            if (source_gpu_service_queue_empty() && (source_gpu_runtime_status_bits() & (1u << 26))) {
                for (uint32_t w : kStream) source_gpu_runtime_gp0(w);
                words += sizeof kStream / sizeof kStream[0];
            }
            cycles += step();
        }
    }
    report(state, cycles);
    state.counters["gp0_words_per_s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SourceGpuStream);

} // namespace
