/* The mod runtime's guest-facing interface beyond the hooks the machine and the disc
 * reader call (their seams, included here); all inert until mods are committed. */
#ifndef VDZ_MODRT_MOD_RUNTIME_H
#define VDZ_MODRT_MOD_RUNTIME_H

#include <stdint.h>

#include "devices/seams/mods.h"
#include "gpu/seams/mods.h"
#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/mods.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint32_t g_psx_mod_guest_functions;

PSX_EXPORT int psx_mod_dispatch_guest_function(CPUState* ctx, uint32_t address);

/* The disc (1-based) the mods ask for, 0 for none; *requested tells a fresh request. */
PSX_EXPORT int mod_runtime_disc_request(int* requested);

PSX_END_DECLS

#endif
