// Cost of the cycle charge path with no device due: what every guest instruction pays.
// Items are cycles charged.
#include <benchmark/benchmark.h>

#include "devices/console_devices.h"
#include "machine/clock/guest_clock.h"

namespace {

void start_clock() {
    psx::console_devices_attach(); // as in a session: the devices keep time
    psx_cycles_reset_for_boot();
    psx_guest_cycle_scale_set(1);
    psx_devices_ravedaute_deadline();
}

// One cycle per instruction, through the batch (a service every 16,384 cycles).
void BM_BatchedCharge(benchmark::State& state) {
    start_clock();
    for (auto _ : state) {
        psx_cyc_batched_charge(1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BatchedCharge);

// The scaled instruction base cost at divisor 3: mostly a fraction update.
void BM_ScaledBaseCharge(benchmark::State& state) {
    start_clock();
    psx_guest_cycle_scale_set(3);
    for (auto _ : state) {
        psx_cyc_scaled_base_charge();
        benchmark::ClobberMemory();
    }
    psx_guest_cycle_scale_set(1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScaledBaseCharge);

// Unbatched charges of a typical block's worth of cycles.
void BM_AdvanceCycles(benchmark::State& state) {
    start_clock();
    const uint32_t n = (uint32_t)state.range(0);
    for (auto _ : state) {
        psx_advance_cycles(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AdvanceCycles)->Arg(1)->Arg(16);

} // namespace
