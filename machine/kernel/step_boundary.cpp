#include "machine/kernel/step_boundary.h"

#include <cstdio>
#include <cstdlib>

#include "machine/clock/guest_clock.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/seams/devices.h"

namespace {

[[noreturn]] void boundary_fail(const char* reason) {
    std::fprintf(stderr, "[source-gpu-service] %s at %llu\n", reason, static_cast<unsigned long long>(psx_cycle_count));
    std::fflush(stderr);
    std::exit(2);
}

void service_to(uint64_t cycle) {
    if (!source_gpu_service_to(cycle)) boundary_fail("invalid CPU boundary");
}

} // namespace

extern "C" {

PsxESurveyCounters g_e_survey = {};

void cpu_boundary_inner(CPUState*, uint32_t, uint64_t cycle) {
    if (!source_gpu_runtime_return_pending()) return;
    psx_devices_service_to_now();
    service_to(cycle);
    if (source_gpu_runtime_return_pending()) {
        service_to(cycle);
        source_gpu_runtime_finish_return(cycle);
    }
    source_gpu_runtime_rederive_returns();
    // Every device deadline is worked out again from the state after the return.
    g_psx_device_gen += 1;
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

} // extern "C"
