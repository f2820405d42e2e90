// The CPU-bound guest program run natively (translated by the generator, loaded from
// the shard cache) and interpreted, in one process. Compare guest_insns_per_s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "codegen/loader/overlay_loader.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter.h"
#include "machine/clock/guest_clock.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

const std::string kExe = std::string(VDZ_GUEST_DIR) + "/cpu_mix_O2.exe";
// Instructions the program executes, counted once by interpreting it.
uint64_t s_guest_insns = 0;

bool prepare_cache() {
    static bool ready = false, tried = false;
    if (tried) return ready;
    tried = true;
    static vdz_test::TempDir cache;
    auto gen = vdz_test::run_child({"python3", "-m", "tools.ravedailer", "generate", kExe, "--out",
                                    cache.path().string(), "--game-id", "bench", "--include", VDZ_SOURCE_DIR},
                                   {std::string("PYTHONPATH=") + VDZ_SOURCE_DIR, "PYTHONDONTWRITEBYTECODE=1"});
    ready = gen.exit_status == 0 && overlay_loader_init(cache.path().c_str(), "bench", 0) == 1;
    return ready;
}

void run_once(benchmark::State& state, bool native) {
    CPUState ctx;
    state.PauseTiming();
    vdz_test::reset_machine(&ctx);
    overlay_loader_set_native_exec(native ? 1 : 0);
    vdz_test::LoadedExe exe;
    if (!vdz_test::load_psx_exe(kExe, &exe).empty()) {
        state.SkipWithError("cpu_mix_O2.exe missing: build the guest programs first");
        return;
    }
    state.ResumeTiming();
    vdz_test::run_guest(&ctx, exe.entry);
}

void BM_CpuMix(benchmark::State& state, bool native) {
    if (!prepare_cache()) {
        state.SkipWithError("could not generate the native shard");
        return;
    }
    if (s_guest_insns == 0) {
        // One interpreted run tells how many guest instructions the program takes.
        CPUState ctx;
        vdz_test::reset_machine(&ctx);
        overlay_loader_set_native_exec(0);
        vdz_test::LoadedExe exe;
        vdz_test::load_psx_exe(kExe, &exe);
        const uint64_t before = g_dirty_ram_insns_run;
        vdz_test::run_guest(&ctx, exe.entry);
        s_guest_insns = g_dirty_ram_insns_run - before;
    }
    for (auto _ : state) run_once(state, native);
    state.counters["guest_insns_per_s"] =
        benchmark::Counter((double)s_guest_insns * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(BM_CpuMix, native, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CpuMix, interpreted, false)->Unit(benchmark::kMillisecond);
