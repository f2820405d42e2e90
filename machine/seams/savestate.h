/* What the machine needs of save states, rewind and the self-check (implemented in
 * savestate/): the polls the interrupt check runs at safe points. */
#ifndef VDZ_MACHINE_SEAMS_SAVESTATE_H
#define VDZ_MACHINE_SEAMS_SAVESTATE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern volatile int g_psx_savestate_pending;

PSX_EXPORT void savestate_poll(CPUState* ctx, uint32_t resume_pc);
PSX_EXPORT void psx_rewind_poll(CPUState* ctx, uint32_t resume_pc);
PSX_EXPORT int psx_selfcheck_enabled(void);
PSX_EXPORT void psx_selfcheck_poll(CPUState* ctx, uint32_t resume_pc);
/* The game-start latch asks for the boot state to be captured. */
PSX_EXPORT void boot_state_trigger_capture(CPUState* ctx);

PSX_END_DECLS

#endif
