#include "gpu/source/source_cpu_boundary.h"

#include "gpu/source/source_gpu_runtime_internal.h"
#include "machine/clock/guest_clock.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/kernel/step_boundary.h"
#include "machine/seams/render.h"

extern "C" void cpu_boundary(CPUState* ctx, uint32_t pc, uint64_t cycle) {
    if (g_psx_guest_time_frozen || g_psx_render_pass_active) return;
    psx::source_gpu::BltzLatch& latch = psx::source_gpu::s_model.bltz;
    const bool latched = latch.valid != 0;
    const bool handing_off = g_psx_irq_handoff_in_progress != 0;
    const bool delivering = g_psx_irq_delivering != 0;
    compiled_irq_handoff(ctx, pc);
    cpu_boundary_inner(ctx, pc, cycle);
    compiled_irq_handoff(ctx, pc);
    // The latch belongs to the boundary it was set for; a delivery in progress may still
    // need it.
    if (latched && !handing_off && !delivering) latch.valid = 0;
}
