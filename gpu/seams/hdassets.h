/* What the renderer backend interface needs of the HD texture session (implemented in
 * hdassets/): the calls that keep the texture packs' VRAM tracking in step with drawing,
 * uploads and copies. */
#ifndef VDZ_GPU_SEAMS_HDASSETS_H
#define VDZ_GPU_SEAMS_HDASSETS_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Texel box a draw sampled: u min, v min, u max, v max. */
typedef struct GpuHdTexelBox {
    int32_t u_min, v_min, u_max, v_max;
} GpuHdTexelBox;

PSX_EXPORT void gpu_hd_textures_set_vram(uint16_t* vram);
PSX_EXPORT int gpu_hd_textures_active(void);
PSX_EXPORT int gpu_hd_textures_dump_enabled(void);
PSX_EXPORT void gpu_hd_textures_invalidate(int x, int y, int w, int h);
PSX_EXPORT void gpu_hd_textures_begin_upload(int x, int y, int w, int h);
PSX_EXPORT void gpu_hd_textures_track_upload(int x, int y, int w, int h, const uint16_t* pixels);
PSX_EXPORT void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
PSX_EXPORT void gpu_hd_textures_end_copy(int ignored);
PSX_EXPORT void gpu_hd_textures_observe_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* box,
                                             uint32_t texture_window, int semi_transparent);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The GPU's calls into the HD texture replacement, through this table rather than the names
 * so the GPU links without it; hdassets/gpu_seams.cpp fills it at start-up. Until then no
 * replacement is active and nothing is tracked. */
struct GpuHdassetsSeams {
    PSX_SEAM(gpu_hd_textures_set_vram);
    PSX_SEAM(gpu_hd_textures_active);
    PSX_SEAM(gpu_hd_textures_dump_enabled);
    PSX_SEAM(gpu_hd_textures_invalidate);
    PSX_SEAM(gpu_hd_textures_begin_upload);
    PSX_SEAM(gpu_hd_textures_track_upload);
    PSX_SEAM(gpu_hd_textures_begin_copy);
    PSX_SEAM(gpu_hd_textures_end_copy);
    PSX_SEAM(gpu_hd_textures_observe_draw);
};
extern GpuHdassetsSeams gpu_hdassets_seams;
} // namespace psx
#endif

#endif
