/* The widescreen backdrop counters of the last presented frame, as the renderer publishes
 * them for the debug server's backdrop commands. */
#ifndef VDZ_DEBUG_BACKDROP_STATS_H
#define VDZ_DEBUG_BACKDROP_STATS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern int32_t g_bdg_applied; /* stretched draws */
PSX_EXPORT extern int32_t g_bdg_prims;   /* primitives marked */
PSX_EXPORT extern int32_t g_bdg_clearx;
PSX_EXPORT extern int32_t g_bdg_cur;  /* wide target active */
PSX_EXPORT extern int32_t g_bdg_base; /* VRAM column of the 4:3 picture */
PSX_EXPORT extern int32_t g_bdg_w;    /* wide width */
PSX_EXPORT extern int32_t g_bdg_off;  /* wide margin */

PSX_END_DECLS

#endif
