/*
 * Does the work due before an instruction runs, and holds the CPU there while the DMA controller
 * has stopped it. cpu_boundary_inner is a loop: each pass takes a waiting frame return, checks for
 * the terminal frame, feeds the device history and the capture window, then either returns or lets
 * one wait step pass and starts again at the new cycle. The process can end inside it, with exit
 * code 0 at the expected terminal return and 2 on a mismatch or a failed GPU service.
 */
#include "machine/kernel/step_boundary.h"

#include <cstdio>
#include <cstdlib>

#include "machine/clock/guest_clock.h"
#include "machine/dma/dma_source_model.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/memory/bus.h"
#include "machine/memory/icache.h"
#include "machine/seams/devices.h"
#include "machine/seams/savestate.h"

namespace {

constexpr uint64_t kHistoryEvery = 4096;

struct BoundaryState {
    uint64_t next_history = 0;   // the cycle of the next device-history point
    uint32_t history_return = 0; // the last return the device history was told
};
BoundaryState s_boundary;

[[noreturn]] void boundary_fail(const char* reason) {
    std::fprintf(stderr, "[source-gpu-service] %s at %llu\n", reason, static_cast<unsigned long long>(psx_cycle_count));
    std::fflush(stderr);
    std::exit(2);
}

[[noreturn]] void reach_terminal() {
    std::fflush(nullptr);
    std::exit(0);
}

void service_to(uint64_t cycle) {
    if (!psx::machine_gpu_seams.source_gpu_service_to(cycle)) boundary_fail("invalid CPU boundary");
}

// The frame return waiting for this boundary, its captures and the terminal check there.
void take_return(CPUState* ctx, uint32_t pc, uint64_t cycle) {
    psx_devices_service_to_now();
    service_to(cycle);
    // Servicing the devices and the GPU up to this cycle may already settle the return, so it is
    // asked for again before being finished here.
    if (psx::machine_gpu_seams.source_gpu_runtime_return_pending()) {
        service_to(cycle);
        psx::machine_gpu_seams.source_gpu_runtime_finish_return(cycle);
    }
    psx::machine_gpu_seams.source_gpu_runtime_rederive_returns();
    const uint32_t ret = psx::machine_gpu_seams.source_gpu_runtime_return_count();
    if (psx::savestate_seams.source_cpu_return_captures(ctx, pc, ret, cycle)) {
        psx::machine_devices_seams.source_device_history_probe(ret);
        s_boundary.history_return = ret;
    }
    // Zero means that no terminal frame is reported. Any other value ends the process here:
    // success if it equals the return just taken, failure otherwise.
    if (const uint64_t terminal = psx::savestate_seams.input_route_observer_terminal_frame()) {
        if (terminal == ret) reach_terminal();
        boundary_fail("terminal observer return does not match declared input endpoint");
    }
    // Every device deadline is worked out again from the state after the return.
    g_psx_device_gen += 1;
    psx_next_service_cycle = 0;
    g_psx_cycle_fast_limit = 0;
}

uint32_t word_at(const CPUState* ctx, uint32_t pc) {
    if (ctx->read_word) return ctx->read_word(pc);
    uint32_t w = 0;
    // An unreadable word becomes 0, whose opcode is not 0x12, so a halted CPU keeps waiting on it.
    return memory_peek_instruction_word(pc, &w) ? w : 0;
}

// One cycle of the CPU waiting for the bus the DMA controller holds.
void wait_one_cycle(CPUState* ctx, uint32_t pc) {
    psx_icache_fetch_miss(ctx, pc);
    uint8_t& credit = ctx->ld_credit[ctx->ld_credit_sel];
    // A load credit pays for the wait instead of the clock. With credit 3 and a batch of 5, the
    // credit drops to 2 and only the 5 batched cycles are charged below; with credit 0, 6 cycles
    // are charged at once. Each accumulator is emptied before its cycles are charged, so none are
    // charged twice.
    if (credit) {
        --credit;
    } else {
        const uint32_t n = g_psx_cyc_batch + 1;
        g_psx_cyc_batch = 0;
        psx_advance_cycles_slow(n);
    }
    if (uint32_t* acc = g_psx_cyc_local_acc; acc && *acc) {
        const uint32_t n = *acc;
        *acc = 0;
        psx_advance_cycles_slow(n);
    }
    if (const uint32_t n = g_psx_cyc_batch) {
        g_psx_cyc_batch = 0;
        psx_advance_cycles_slow(n);
    }
    psx_devices_service_to_now();
}

} // namespace

namespace psx {
void step_boundary_reset_for_tests() { s_boundary = BoundaryState{}; }
} // namespace psx

extern "C" {

PsxESurveyCounters g_e_survey = {};

void cpu_boundary_inner(CPUState* ctx, uint32_t pc, uint64_t cycle) {
    for (;;) {
        if (psx::machine_gpu_seams.source_gpu_runtime_return_pending()) {
            take_return(ctx, pc, cycle);
        } else if (const uint64_t terminal = psx::savestate_seams.input_route_observer_terminal_frame()) {
            if (terminal == psx::machine_gpu_seams.source_gpu_runtime_return_count()) reach_terminal();
            boundary_fail("terminal observer missed its source CPU boundary");
        }
        dma_cpu_read_wait_boundary(0);
        // The point starts at 0, so the first boundary probes at once; a probe at cycle 5000 puts
        // the next at 9096 or later.
        if (cycle >= s_boundary.next_history) {
            s_boundary.next_history = cycle + kHistoryEvery;
            psx::machine_devices_seams.source_device_history_probe(s_boundary.history_return + 1);
        }
        psx::savestate_seams.source_cpu_boundary_window(ctx, pc, cycle);
        // Opcode 0x12 is COP2, which is let through even while DMA holds the CPU. The word is
        // fetched only when the CPU is halted.
        if (!dma_cpu_source_halted() || (word_at(ctx, pc) >> 26) == 0x12) return;
        wait_one_cycle(ctx, pc);
        cycle = psx_get_cycle_count();
    }
}

} // extern "C"
