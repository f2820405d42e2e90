/* Overlay loader: native candidates for guest PCs. */
#ifndef VDZ_CODEGEN_LOADER_OVERLAY_LOADER_H
#define VDZ_CODEGEN_LOADER_OVERLAY_LOADER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Flush of the running library's cycle accumulator; called before every guest store. */
PSX_EXPORT extern void (*g_overlay_flush_pending_cycles)(void);

PSX_END_DECLS

#endif
