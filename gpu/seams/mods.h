/* What the GPU needs of the mod runtime (implemented in modrt/). */
#ifndef VDZ_GPU_SEAMS_MODS_H
#define VDZ_GPU_SEAMS_MODS_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The mod runtime's per-VBlank hooks; run before the VBlank interrupt is raised. */
PSX_EXPORT void mod_runtime_on_vblank(void);

PSX_END_DECLS

#endif
