/* VRAM dirty rows: one bit per VRAM row written since the last clear, so that the state
 * container can store VRAM incrementally. Writers check `g_psx_vram_dirty_tracking` before
 * marking single rows; the other markers check it themselves. */
#ifndef VDZ_GPU_VRAM_DIRTY_H
#define VDZ_GPU_VRAM_DIRTY_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern int32_t g_psx_vram_dirty_tracking;

PSX_EXPORT void gpu_vram_dirty_set_tracking(int on);
PSX_EXPORT int gpu_vram_dirty_tracking(void);
PSX_EXPORT void gpu_vram_dirty_mark_row_impl(int row);
PSX_EXPORT void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
PSX_EXPORT void gpu_vram_dirty_mark_all(void);
PSX_EXPORT void gpu_vram_dirty_clear(void);
/* The 512-bit map: row r is bit (r & 63) of word r >> 6. */
PSX_EXPORT const uint64_t* gpu_vram_dirty_mask(void);

PSX_END_DECLS

#endif
