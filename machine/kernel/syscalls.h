/* System calls, traps and the crash report of guest execution. */
#ifndef VDZ_MACHINE_KERNEL_SYSCALLS_H
#define VDZ_MACHINE_KERNEL_SYSCALLS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/cpu/cpu_traps.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_guest_syscalls_active(void);
PSX_EXPORT int psx_game_break(CPUState* ctx, uint32_t code, uint32_t pc, int no_vector);
PSX_EXPORT void psx_break_guest_vector_stats(uint32_t out[3]);
PSX_NORETURN PSX_EXPORT void psx_unaligned_access(CPUState* ctx, uint32_t addr, uint32_t pc);
/* A jump or call to an address without code: follows simple stubs, else stops the run. */
PSX_EXPORT void psx_unknown_dispatch(CPUState* ctx, uint32_t target, uint32_t phys_target);
PSX_EXPORT int psx_bail_ledger_top(uint32_t* expected_ra, uint32_t* actual_ra, uint32_t* expected_sp,
                                   uint32_t* actual_sp, uint64_t* count, uint32_t* distinct);
PSX_EXPORT void psx_ra_tripwire(CPUState* ctx, uint32_t previous_ra, uint32_t pc, uint32_t site);
PSX_EXPORT int psx_is_dispatchable(uint32_t pc);
/* Resumes the current guest thread from its TCB after a refused or in-handler ChangeThread. */
PSX_EXPORT int psx_changethread_fallback(CPUState* ctx, uint32_t sr_at_entry);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Forgets the cached model switches and ledgers (tests). */
void syscalls_reset_for_tests();
} // namespace psx
#endif

#endif
