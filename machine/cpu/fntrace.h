/* Function-entry trace and the game-start latch. */
#ifndef VDZ_MACHINE_CPU_FNTRACE_H
#define VDZ_MACHINE_CPU_FNTRACE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int fntrace_is_game_started(void);
PSX_EXPORT void fntrace_restore_game_started(int flag);

PSX_END_DECLS

#endif
