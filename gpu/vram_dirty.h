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
/* Rows first .. first + count - 1, each modulo 512; 512 or more marks everything. */
PSX_EXPORT void gpu_vram_dirty_mark_rows(int first, int count);
PSX_EXPORT void gpu_vram_dirty_mark_rect(int x, int y, int w, int h);
PSX_EXPORT void gpu_vram_dirty_mark_all(void);
PSX_EXPORT void gpu_vram_dirty_clear(void);
/* 1 without tracking; else 0 only when the map is exact and empty. */
PSX_EXPORT int gpu_vram_dirty_any(void);
/* 512 without tracking or when the map is not exact; else the rows marked. */
PSX_EXPORT int gpu_vram_dirty_row_count(void);
/* The 512-bit map: row r is bit (r & 63) of word r >> 6. */
PSX_EXPORT const uint64_t* gpu_vram_dirty_mask(void);
/* "PSX_NET_VRAM_DIRTY_VERIFY": on unless unset, empty or starting with "0"; read once. */
PSX_EXPORT int gpu_vram_dirty_verify_enabled(void);

PSX_END_DECLS

#endif
