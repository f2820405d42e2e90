// OpenBIOS booted from reset runs a guest loop of A0 and B0 calls through its bundled
// backend, and through the native module the generator's BIOS mode makes of it. Reported as guest cycles per host
// second and as a multiple of the console's 33,868,800 cycles per second (goal: 10x).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codegen/bios/bios_module.h"
#include "codegen/bios/bios_registry.h"
#include "codegen/bios/openbios_backend.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/bios_hle.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"

namespace {

// The registered benchmarks are thin wrappers that pick a backend and an event setting and pass
// both to run_calls, which does all the timing. An iteration rebuilds the machine with the timer
// paused, then lets the scheduler run until it returns and adds the guest cycles that passed. The
// module variants load their backend before joining the same path.
constexpr double kConsoleHz = 33868800.0;

std::vector<uint8_t> read_exe() {
    std::ifstream in(std::string(VDZ_GUEST_DIR) + "/bios_call_loop.exe", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run_calls(benchmark::State& state, int hle_events, const PsxBiosBackend* backend = &psx_openbios_backend) {
    const std::vector<uint8_t> exe = read_exe();
    // A PS-X EXE starts with a 2,048-byte header, so 2,052 bytes is the least that also holds one
    // instruction word. A file that cannot be opened reads as empty and ends here too.
    if (exe.size() < 2052) {
        state.SkipWithError("bios_call_loop.exe missing: build the guest programs");
        return;
    }
    CPUState ctx{};
    double cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vdz_test::reset_machine(&ctx);
        // This passes the address of the SR slot, not its value, so the later write to ctx.cop0
        // changes the same word.
        memory_set_sr_ptr(&ctx.cop0[PSX_COP0_SR]);
        psx::memory_load_bios_bytes(psx::openbios::image(), PSX_BIOS_SIZE);
        psx_bios_register(backend);
        psx_bios_activate(backend);
        psx_bios_hle_configure(hle_events, 1);
        psx::openbios::sideload_exe(exe.data(), exe.size());
        // This is the MIPS reset vector. The SR value sets only bit 22 (BEV), which keeps
        // exceptions on the ROM vectors until the guest changes it.
        ctx.pc = 0xBFC00000u;
        ctx.cop0[PSX_COP0_SR] = 0x00400000u;
        const uint64_t start = psx_get_cycle_count();
        state.ResumeTiming();
        psx_scheduler_run(&ctx);
        cycles += (double)(psx_get_cycle_count() - start);
    }
    // kIsRate divides by the measured time, which leaves out the paused setup. For example,
    // 338,688,000 cycles in one second give an x_console of 10.
    state.counters["guest_cycles_per_s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["x_console"] = benchmark::Counter(cycles / kConsoleHz, benchmark::Counter::kIsRate);
}

void BM_OpenBiosCallLoop(benchmark::State& state) { run_calls(state, 0); }
void BM_OpenBiosCallLoopEventHle(benchmark::State& state) { run_calls(state, 1); }

BENCHMARK(BM_OpenBiosCallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBiosCallLoopEventHle)->Unit(benchmark::kMillisecond);

#ifdef VDZ_OPENBIOS_MODULE
void run_module_calls(benchmark::State& state, int hle_events) {
    // The static initialiser runs once, so both module benchmarks share one backend pointer. A
    // failed load is kept as null and not tried again.
    static const PsxBiosBackend* module = [] {
        char msg[256] = "";
        const PsxBiosBackend* b = psx_bios_module_load(VDZ_OPENBIOS_MODULE, msg, sizeof msg);
        return b;
    }();
    if (!module) {
        state.SkipWithError("the OpenBIOS module did not load: build target openbios_module");
        return;
    }
    run_calls(state, hle_events, module);
}

void BM_OpenBiosModuleCallLoop(benchmark::State& state) { run_module_calls(state, 0); }
void BM_OpenBiosModuleCallLoopEventHle(benchmark::State& state) { run_module_calls(state, 1); }

BENCHMARK(BM_OpenBiosModuleCallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBiosModuleCallLoopEventHle)->Unit(benchmark::kMillisecond);
#endif

} // namespace
