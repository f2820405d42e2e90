// A guest program whose main loop polls a counter that the VBlank interrupt's handler
// advances, run interpreted with idle skip off and on in one process. Compare
// host_time_per_frame.
#include <benchmark/benchmark.h>

#include <string>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/idle_skip.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

const std::string kExe = std::string(VDZ_GUEST_DIR) + "/vblank_wait.exe";
constexpr uint32_t kFrames = 8;              // VBlanks the program waits for
constexpr uint32_t kResultAddr = 0x801F0004; // the guest ABI's result word

void BM_VblankWait(benchmark::State& state, bool idle_skip) {
    uint64_t skips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CPUState ctx;
        vdz_test::reset_machine(&ctx);
        psx::idle_skip_reset_for_tests();
        g_idle_skip_enabled = idle_skip ? 1 : 0;
        vdz_test::LoadedExe exe;
        if (!vdz_test::load_psx_exe(kExe, &exe).empty()) {
            state.SkipWithError("vblank_wait.exe missing: build the guest programs first");
            return;
        }
        state.ResumeTiming();
        vdz_test::run_guest(&ctx, exe.entry);
        state.PauseTiming();
        if (psx_read_word(kResultAddr) != kFrames) {
            state.SkipWithError("the program did not see its eight VBlanks");
            return;
        }
        skips += g_idle_skip_count;
        state.ResumeTiming();
    }
    psx::idle_skip_reset_for_tests();
    // Frames per host second, inverted: host seconds per emulated frame.
    state.counters["host_time_per_frame"] = benchmark::Counter(
        (double)state.iterations() * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["skips_per_frame"] = (double)skips / ((double)state.iterations() * kFrames);
}

} // namespace

BENCHMARK_CAPTURE(BM_VblankWait, idle_skip_off, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VblankWait, idle_skip_on, true)->Unit(benchmark::kMillisecond);
