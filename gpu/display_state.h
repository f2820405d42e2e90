/* Display-state queries that the renderers read while drawing. */
#ifndef VDZ_GPU_DISPLAY_STATE_H
#define VDZ_GPU_DISPLAY_STATE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Parity (0 or 1) of the VRAM rows that drawing skips while 480-line interlaced output shows
 * one field and drawing to the displayed area is off; -1 when no rows are skipped. */
PSX_EXPORT int gpu_raster_skipped_row(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: while set, gpu_raster_skipped_row answers with the hook's value. The product
 * never installs one. */
void gpu_set_raster_skipped_row_hook(int (*hook)(void));
} // namespace psx
#endif

#endif
