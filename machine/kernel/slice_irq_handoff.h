/* The interrupt hand-off at a CPU step boundary: with slice hand-off on, an interrupt that
 * is deliverable before the instruction at a boundary is taken there, exactly, by compiled
 * and interpreted code alike; in a branch's delay slot only with slot takes on, the
 * exception frame then naming the branch. */
#ifndef VDZ_MACHINE_KERNEL_SLICE_IRQ_HANDOFF_H
#define VDZ_MACHINE_KERNEL_SLICE_IRQ_HANDOFF_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Set while the hand-off delivers an interrupt from inside the boundary callback; nested
 * boundaries (the delivery runs guest code) do nothing. */
PSX_EXPORT extern uint8_t g_psx_irq_handoff_in_progress;
PSX_EXPORT extern uint64_t g_sd_handoff_taken;        /* deliveries at plain boundaries */
PSX_EXPORT extern uint32_t g_sd_handoff_first_pc;     /* PC of the first */
PSX_EXPORT extern uint64_t g_sd_handoff_slot_taken;   /* deliveries at delay slots */
PSX_EXPORT extern uint64_t g_sd_handoff_slot_skipped; /* delay slots that could not be evaluated */

/* At the boundary before the instruction at pc. After a delivery in a delay slot pc is 0:
 * the interrupted path must not continue, the handler's return resumes it. */
PSX_EXPORT void compiled_irq_handoff(CPUState* ctx, uint32_t pc);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
void slice_irq_handoff_reset_for_tests();
} // namespace psx
#endif

#endif
