/* The widescreen enhancement's configuration as the rest of the host sets it. Only the
 * background arena is modelled yet: the mode stays off, with no anchors, tags or layouts,
 * so every per-primitive query the GPU makes (gpu/seams/enhance.h) answers "nothing
 * applies". */
#ifndef VDZ_ENHANCE_WIDESCREEN_H
#define VDZ_ENHANCE_WIDESCREEN_H

#include <stdint.h>

#include "gpu/seams/enhance.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The widescreen background arena: base = address & 0x1FFFFFFF; an address that is not
 * 32-byte aligned or a size below 32 switches the arena off. */
PSX_EXPORT void gpu_ws_bg2d_set_host_arena(uint32_t address, uint32_t size);
/* Precise NCLIP; PGXP tracking follows. */
PSX_EXPORT void gpu_ws_set_precise_nclip(int on);

PSX_END_DECLS

#endif
