/* Native-versus-interpreter shadow runs of the overlay loader. */
#ifndef VDZ_CODEGEN_LOADER_SHADOW_DIFF_H
#define VDZ_CODEGEN_LOADER_SHADOW_DIFF_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void overlay_loader_shadow_scheduler_escape_fixup(void);
PSX_EXPORT void overlay_loader_shadow_escape_fixup(uint64_t epoch);
/* Nonzero when a shadow run must stop native code at a guest thread switch. */
PSX_EXPORT int overlay_loader_shadow_native_thread_switch_bail(void);

PSX_END_DECLS

#endif
