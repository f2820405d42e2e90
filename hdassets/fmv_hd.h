/* HD replacement frames for the game's movies. */
#ifndef VDZ_HDASSETS_FMV_HD_H
#define VDZ_HDASSETS_FMV_HD_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Stops the decode workers and frees decoded frames and movie indexes; the renderer's
 * shutdown calls it. */
PSX_EXPORT void gpu_fmv_hd_shutdown(void);

PSX_END_DECLS

#endif
