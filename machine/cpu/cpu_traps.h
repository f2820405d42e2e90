/* Where the CPU hands control to the kernel: system calls, breakpoints and traps, the
 * interrupt polls between instructions, and the escapes out of a running handler. The
 * kernel services implement them (machine/kernel/: syscalls, the interrupt check and its
 * latches); the interpreter and the dirty-RAM dispatch call them. */
#ifndef VDZ_MACHINE_CPU_CPU_TRAPS_H
#define VDZ_MACHINE_CPU_CPU_TRAPS_H

#include <stdint.h>

#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* EPC of a delivery whose interrupted PC cannot be resumed: the handler's return lands here. */
#define PSX_EXCEPTION_SENTINEL 0x80000048u

/* Bail request: native code must unwind to its caller. */
PSX_EXPORT extern uint32_t g_psx_call_bail;
PSX_EXPORT extern int32_t g_rfe_escape_pending;
/* Why the running handler is being escaped (0: it is not). */
PSX_EXPORT extern uint32_t g_exc_escape_reason;
/* Interrupt delivery is held off for a while after the last one. */
PSX_EXPORT int psx_interrupt_cooldown_active(void);

/* 0: handled, continue after the SYSCALL (pc = 0); 1: continue at the CPU's pc. */
PSX_EXPORT int psx_syscall(CPUState* ctx, uint32_t code);
PSX_NORETURN PSX_EXPORT void psx_break(CPUState* ctx, uint32_t code, uint32_t pc);
PSX_EXPORT int psx_break_enter_guest_vector(CPUState* ctx, uint32_t pc);
PSX_NORETURN PSX_EXPORT void psx_arith_overflow(CPUState* ctx);
PSX_EXPORT void psx_bail_record(uint32_t expected_ra, uint32_t expected_sp, uint32_t actual_ra, uint32_t actual_sp);
PSX_EXPORT void psx_load_value_commit(CPUState* ctx);

/* The interrupt check at a resume PC, and whether it already ran at this cycle. */
PSX_EXPORT void psx_check_interrupts_at(CPUState* ctx, uint32_t pc);
PSX_EXPORT int psx_interrupts_checked_at_current_cycle(uint32_t pc);
/* Where and when the interrupt check last ran (the interrupt check keeps them), so that the
 * interpreter can ask the question above inline on every link: the PC first, as it differs
 * more often and needs no clock. */
PSX_EXPORT extern uint32_t g_psx_irq_last_check_pc;
PSX_EXPORT extern uint64_t g_psx_irq_last_check_cycle;
static inline int psx_interrupts_checked_here_now(uint32_t pc) {
    return ((pc ^ g_psx_irq_last_check_pc) & 0x1FFFFFFFu) == 0 && g_psx_irq_last_check_cycle == psx_cycle_count_now();
}
PSX_EXPORT int psx_defer_switch_pending(void);
/* Idle skip: -1 not yet read, 0 off, 1 on; with it on every check looks for idle loops. */
PSX_EXPORT extern int32_t g_idle_skip_enabled;

/* Escapes. */
/* Abandons the running handler: longjmp to the innermost delivery with 1. */
PSX_NORETURN PSX_EXPORT void psx_exception_longjmp(void);
PSX_EXPORT void psx_rfe_mark_escape(void);
PSX_EXPORT void psx_rfe_escape_check(CPUState* ctx);

PSX_END_DECLS

#endif
