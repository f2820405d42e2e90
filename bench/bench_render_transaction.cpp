// A render transaction whose guest callback does nothing, on 2 MiB of RAM: the checkpoint,
// the freeze and the restore around an empty run, beside two memcpy of the RAM in the same
// run (goal: within 2 times). Also with verification on, which hashes the whole machine
// before and after.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/core/env_switches.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "render_gl/passes/render_transaction.h"
#include "support/render_pass_gl_fake.h"
#include "support/test_bios_backend.h"

namespace {

int keep_nothing_drawn(CPUState*, void*, int32_t) { return 1; }

void BM_TwoRamCopies(benchmark::State& state) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    std::vector<uint8_t> copy(memory_get_ram_bytes());
    for (auto _ : state) {
        std::memcpy(copy.data(), g_psx_ram, copy.size());
        benchmark::ClobberMemory();
        std::memcpy(g_psx_ram, copy.data(), copy.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(copy.size()));
}
BENCHMARK(BM_TwoRamCopies);

void transactions(benchmark::State& state, bool verify) {
    if (verify)
        setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    else
        unsetenv("PSX_RENDER_PASS_VERIFY");
    psx::env::reset_all();
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::install_fake_render_pass_gl();
    render_pass_reset_session();
    const RenderPassRequest req{16, 32768, 0, 0, 320, 240};
    int committed = 0;
    for (auto _ : state) committed += psx::gl::render_transaction(&ctx, &req, keep_nothing_drawn, nullptr, -1);
    if (committed != static_cast<int>(state.iterations())) state.SkipWithError("a transaction did not commit");
    psx::gl::render_pass_set_gl_side(nullptr);
}

void BM_EmptyTransaction(benchmark::State& state) { transactions(state, false); }
BENCHMARK(BM_EmptyTransaction);

void BM_EmptyTransactionVerified(benchmark::State& state) { transactions(state, true); }
BENCHMARK(BM_EmptyTransactionVerified);

} // namespace
