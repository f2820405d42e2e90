/* Overlay loader: native candidates for guest PCs. */
#ifndef VDZ_CODEGEN_LOADER_OVERLAY_LOADER_H
#define VDZ_CODEGEN_LOADER_OVERLAY_LOADER_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Flush of the running library's cycle accumulator; called before every guest store. */
PSX_EXPORT extern void (*g_overlay_flush_pending_cycles)(void);

/* The interpreter's entry for a call: runs a validated native translation of pc.
 * Returns 1 when native code ran. */
PSX_EXPORT int overlay_loader_call_native(CPUState* ctx, uint32_t pc);
/* The dispatcher's entry: 1 when native code ran for pc. */
PSX_EXPORT int overlay_loader_dispatch(CPUState* ctx, uint32_t pc);

PSX_END_DECLS

#endif
