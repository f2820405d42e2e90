/* Block and function lockstep: the bus traffic of a compiled block or function, recorded
 * while a frame window is armed, is replayed in the interpreter on a snapshot of the CPU
 * context; the first divergence of each level stays latched for the debug server. */
#ifndef VDZ_MACHINE_CPU_LOCKSTEP_COMPARE_H
#define VDZ_MACHINE_CPU_LOCKSTEP_COMPARE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* What compiled code tests before calling in: one load and one branch while off. */
PSX_EXPORT extern int32_t g_ls_leader_on; /* ls_at_leader wanted */
PSX_EXPORT extern int32_t g_ls_func_on;   /* ls_func_enter / ls_func_exit wanted */
/* Dirty-RAM observation: blocks are not recorded while it is on. */
PSX_EXPORT extern int32_t g_ls_dirty_observe;

PSX_EXPORT void ls_at_leader(uint32_t block_pc, CPUState* ctx);
PSX_EXPORT void ls_func_enter(uint32_t entry_pc, int enabled);
/* At the function's return, with pc the address it returns to. */
PSX_EXPORT void ls_func_exit(uint32_t entry_pc, CPUState* ctx, int ok);

/* Windows of frames [lo, hi]; hi 0 disarms. */
PSX_EXPORT void ls_set_window(uint32_t lo, uint32_t hi);
PSX_EXPORT void ls_set_record_only(int on);
PSX_EXPORT void ls_func_set_window(uint32_t lo, uint32_t hi);
PSX_EXPORT void ls_func_set_record_only(int on);
PSX_EXPORT int ls_get_diverge_json(char* buf, size_t size);
PSX_EXPORT int ls_get_func_json(char* buf, size_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Disarms both levels and forgets the latched divergences (tests). */
void lockstep_compare_reset_for_tests();
} // namespace psx
#endif

#endif
