// What the host timing records cost: spans recorded per second from one and four threads
// into the shared lock-free ring, and guest cycles per host second of the interpreter on a
// CPU-bound guest program with the guest cycle profile at its default period (period:4096)
// against none (period:0). Goal: the profile keeps at least 97 % of the rate.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "debug/timing/guest_cycle_profile.h"
#include "debug/timing/host_spans.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "support/test_bios_backend.h"

static void BM_HostSpanRecord(benchmark::State& state) {
    uint32_t i = static_cast<uint32_t>(state.thread_index()) << 24;
    for (auto _ : state) {
        host_span_record(16, i, 50 + (i & 7), i);
        ++i;
    }
    state.counters["spans_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostSpanRecord)->Threads(1)->Threads(4)->UseRealTime();

static void BM_InterpreterGuestCycles(benchmark::State& state) {
    const std::string exe = std::string(VDZ_GUEST_DIR) + "/cpu_mix_O2.exe";
    if (state.range(0) == 0)
        setenv("PSX_GCP_PERIOD", "0", 1);
    else
        unsetenv("PSX_GCP_PERIOD"); // the default period
    CPUState ctx;
    uint64_t cycles = 0;
    const uint64_t samples_before = guest_cycle_profile_total();
    for (auto _ : state) {
        state.PauseTiming();
        vdz_test::reset_machine(&ctx);
        vdz_test::LoadedExe loaded;
        if (!vdz_test::load_psx_exe(exe, &loaded).empty()) {
            state.SkipWithError("cpu_mix_O2.exe missing: build the guest programs first");
            break;
        }
        guest_cycle_profile_install();
        const uint64_t before = psx_cycle_count;
        state.ResumeTiming();
        vdz_test::run_guest(&ctx, loaded.entry);
        cycles += psx_cycle_count - before;
    }
    psx_cycle_sample_hook = nullptr;
    psx_cycle_sample_period = 0;
    unsetenv("PSX_GCP_PERIOD");
    state.counters["guest_cycles_per_s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
    state.counters["samples"] = static_cast<double>(guest_cycle_profile_total() - samples_before);
}
BENCHMARK(BM_InterpreterGuestCycles)->ArgName("period")->Arg(0)->Arg(4096)->Unit(benchmark::kMillisecond)->MinTime(2.0);
