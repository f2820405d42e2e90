// Shared by the dynamic-resolution set-up and the host frame's per-frame step.
#pragma once

#include <cstdint>
#include <cstdio>

#include "render_gl/scale/dynres.h"

namespace psx::frontend::dynres {

struct LastStep {
    int from = 0;
    int to = 0;
    double ms = 0;
    bool happened = false;
};

// What the host frame's step remembers from one step to the next.
struct StepMemory {
    bool primed = false;
    uint64_t stamp = 0;
    uint64_t ledger[DYNRES_LEDGER_SIZE] = {};
    uint64_t pacer_ticks = 0;
    bool have_size = false;
    int width = 0, height = 0;
    bool game_started = false;
    double pending_savestate_hold_s = 0;
};

// Render-thread sampling between decisions.
struct RenderThreadAccounting {
    RenderThreadCosts baseline{};
    uint64_t backpressure_ns = 0; // the ring's count at the last sample
    double cpu_ms = 0, gpu_ms = 0;   // since the last closed window, for the status
    double avg_cpu_ms = 0, avg_gpu_ms = 0;
    uint64_t guest_frames = 0;
    uint64_t frame_gen_count = 0;
    double frame_gen_debt_ms = 0;
    bool trace_header_written = false;
};

struct State {
    DynresController step{};
    DynrtController rt{};
    bool rt_mode = false;
    int fixed_level = 0; // the forced level of the set-up, 0 for none
    std::FILE* trace = nullptr;
    double start_s = 0;
    LastStep last;
    uint64_t step_total_ticks = 0;
    const char* hold_reason = "";  // shown by the status
    uint64_t pacer_wait_ticks = 0; // wall pacing while dynamic resolution runs
    StepMemory memory;
    uint64_t samples = 0;        // samples fed to the controller in charge
    double last_interval_ms = 0; // the interval that followed the last step
    RenderThreadAccounting rt_acc;
};

State& state();
double now_seconds();

} // namespace psx::frontend::dynres
