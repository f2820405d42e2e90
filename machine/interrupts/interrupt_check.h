/* Interrupt controller and the interrupt check: the one place a pending interrupt
 * becomes a guest exception. */
#ifndef VDZ_MACHINE_INTERRUPTS_INTERRUPT_CHECK_H
#define VDZ_MACHINE_INTERRUPTS_INTERRUPT_CHECK_H

#include <setjmp.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/kernel/fibers.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint32_t i_stat;
PSX_EXPORT extern uint32_t i_mask;
PSX_EXPORT extern jmp_buf exception_jmpbuf;
PSX_EXPORT extern uint64_t g_exc_setjmp_epoch;
PSX_EXPORT extern PsxFiber* g_exception_owner_fiber;
PSX_EXPORT extern int32_t g_pending_exception_longjmp;
PSX_EXPORT extern int32_t g_rfe_escape_pending;
PSX_EXPORT extern uint32_t g_exc_escape_reason;

PSX_EXPORT void psx_irq_set_cause_ptr(uint32_t* cause);
PSX_EXPORT void psx_irq_refresh_cause_ip2(void);
PSX_EXPORT void psx_irq_arm_compiled_resume_pc(uint32_t pc);
PSX_EXPORT uint32_t psx_compiled_irq_resume_pc(void);
PSX_EXPORT void psx_check_interrupts_dispatch_entry(CPUState* ctx, uint32_t pc);
PSX_EXPORT void psx_note_changethread_in_handler_switch(void);
PSX_EXPORT int psx_get_in_exception(void);
PSX_EXPORT int32_t psx_exception_nest_depth(void);
PSX_EXPORT uint64_t psx_exception_setjmp_epoch(void);
/* Abandons the running handler: longjmp to the innermost delivery with 1. */
PSX_EXPORT PSX_NORETURN void psx_exception_longjmp(void);

PSX_EXPORT void psx_snapshot_host_call_begin(void);
PSX_EXPORT void psx_snapshot_host_call_end(void);
PSX_EXPORT void psx_snapshot_host_call_reset(void);
PSX_EXPORT void psx_snapshot_host_call_restore(int32_t depth);
PSX_EXPORT int32_t psx_snapshot_host_call_depth(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Enters or leaves the in-exception state around a handler (delivery and tests). */
void interrupts_set_exception_state(bool in_exception, int32_t nest_depth);
}  // namespace psx
#endif

#endif
