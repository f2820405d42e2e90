/* Function-entry trace and the game-start latch. */
#ifndef VDZ_MACHINE_CPU_FNTRACE_H
#define VDZ_MACHINE_CPU_FNTRACE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int fntrace_is_game_started(void);
/* The game's entry point: its first dispatch latches the game start. */
PSX_EXPORT void fntrace_set_game_range(uint32_t entry);
PSX_EXPORT void fntrace_maybe_mark_game_started(CPUState* ctx, uint32_t pc);
PSX_EXPORT void fntrace_mark_game_started(CPUState* ctx);
typedef void (*PsxGameEntryHook)(CPUState* ctx);
PSX_EXPORT extern PsxGameEntryHook g_fntrace_game_entry_hook;
PSX_EXPORT void fntrace_restore_game_started(int flag);

PSX_END_DECLS

#endif
