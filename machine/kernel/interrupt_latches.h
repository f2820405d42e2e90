/* Resume-PC latches of the interrupt check, snapshot safety at a PC, the host-call depth
 * and the distance to the next interrupt event. */
#ifndef VDZ_MACHINE_KERNEL_INTERRUPT_LATCHES_H
#define VDZ_MACHINE_KERNEL_INTERRUPT_LATCHES_H

#include <stdint.h>

#include "machine/cpu/cpu_traps.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void psx_irq_arm_compiled_resume_pc(uint32_t pc);
PSX_EXPORT void psx_irq_clear_resume_latches(void);
PSX_EXPORT uint32_t psx_compiled_irq_resume_pc(void);
PSX_EXPORT uint32_t psx_last_irq_check_pc(void);
/* 0xFFFFFFFFFFFFFFFF while cleared. */
PSX_EXPORT uint64_t psx_last_irq_check_cycle(void);

PSX_EXPORT int psx_irq_resume_context_snapshot_safe_at(uint32_t pc);
PSX_EXPORT int psx_irq_resume_context_snapshot_safe(void);
PSX_EXPORT uint32_t psx_irq_resume_context_snapshot_pc(void);
PSX_EXPORT uint32_t psx_irq_resume_context_snapshot_site(void);

PSX_EXPORT void psx_snapshot_host_call_begin(void);
PSX_EXPORT void psx_snapshot_host_call_end(void);
PSX_EXPORT void psx_snapshot_host_call_reset(void);
PSX_EXPORT void psx_snapshot_host_call_restore(int32_t depth);
PSX_EXPORT int32_t psx_snapshot_host_call_depth(void);

/* Cycles until the next event of a source enabled in I_MASK (0xFFFFFFFF: none). */
PSX_EXPORT uint32_t cycles_to_next_event(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The check's own access to the latches. */
void irq_latch_set_compiled_resume_pc(uint32_t pc);
void irq_latch_set_last_check_pc(uint32_t pc);
void irq_latch_record_check(uint32_t pc, uint64_t cycle);
} // namespace psx
#endif

#endif
