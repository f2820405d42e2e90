// Guest instructions per host second through the whole dispatch path: scheduler,
// BIOS backend, dirty-RAM dispatch and the interpreter, on a CPU-bound guest program;
// predecoded:1 runs from the decoded instruction pages, predecoded:0 through the full
// interpreter for every instruction. And the same path on a loop of calls, with text
// translation off and applying.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "enhance/text_xlate.h"
#include "enhance/widescreen.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/interpreter/interpreter.h"
#include "machine/cpu/interpreter/predecode.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

static void BM_InterpretedCpuMix(benchmark::State& state) {
    const std::string exe = std::string(VDZ_GUEST_DIR) + "/cpu_mix_O2.exe";
    CPUState ctx;
    uint64_t insns = 0;
    const bool was = psx::predecode_enabled();
    psx::predecode_set_enabled(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        vdz_test::reset_machine(&ctx);
        vdz_test::LoadedExe loaded;
        if (!vdz_test::load_psx_exe(exe, &loaded).empty()) {
            state.SkipWithError("cpu_mix_O2.exe missing: build the guest programs first");
            psx::predecode_set_enabled(was);
            return;
        }
        const uint64_t before = g_dirty_ram_insns_run;
        state.ResumeTiming();
        vdz_test::run_guest(&ctx, loaded.entry);
        insns += g_dirty_ram_insns_run - before;
    }
    psx::predecode_set_enabled(was);
    state.counters["guest_insns_per_s"] = benchmark::Counter((double)insns, benchmark::Counter::kIsRate);
    state.counters["x_console"] = benchmark::Counter((double)insns / 33868800.0, benchmark::Counter::kIsRate);
    // Per run, to turn a profiler's host instruction count into a count per guest instruction.
    state.counters["guest_insns"] = benchmark::Counter((double)insns, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InterpretedCpuMix)->ArgName("predecoded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Guest calls per host second on a loop that is mostly calls, each with a Shift-JIS text in
// a0: translation:0 with text translation off, translation:1 applying a loaded table in
// which no text of the loop is found.
static void BM_CallHeavyLoop(benchmark::State& state) {
    const std::string exe = std::string(VDZ_GUEST_DIR) + "/call_heavy_O2.exe";
    CPUState ctx;
    vdz_test::TempDir dir;
    psx::text_xlate::reset_for_tests();
    if (state.range(0) != 0) {
        std::filesystem::create_directories(dir.path() / "translations");
        vdz_test::write_file(dir.path() / "translations" / "bench.toml",
                             "[[entry]]\nsrc_hex = \"82a982ab\"\nen = \"Hello\"\n");
        text_xlate_init(dir.path().string().c_str(), "en");
    }
    uint64_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vdz_test::reset_machine(&ctx);
        vdz_test::LoadedExe loaded;
        if (!vdz_test::load_psx_exe(exe, &loaded).empty()) {
            state.SkipWithError("call_heavy_O2.exe missing: build the guest programs first");
            psx::text_xlate::reset_for_tests();
            return;
        }
        state.ResumeTiming();
        vdz_test::run_guest(&ctx, loaded.entry);
        calls += 50000;
    }
    psx::text_xlate::reset_for_tests();
    state.counters["guest_calls_per_s"] = benchmark::Counter((double)calls, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CallHeavyLoop)->ArgName("translation")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
