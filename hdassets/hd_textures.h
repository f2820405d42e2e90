/* The HD texture session. No texture pack can be opened yet: there is never a session,
 * so drawing, uploads and copies have nothing to keep in step (gpu/seams/hdassets.h). */
#ifndef VDZ_HDASSETS_HD_TEXTURES_H
#define VDZ_HDASSETS_HD_TEXTURES_H

#include <stddef.h>
#include <stdint.h>

#include "gpu/seams/hdassets.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* After a save-state load: the session's caches and upload tracking are rebuilt from the
 * bound VRAM. Nothing without a session. */
PSX_EXPORT void gpu_hd_textures_restage(void);
/* The session's upload tracking as an opaque blob for a save-state slot: 1 with a malloc'd
 * blob the caller frees, else 0 with null and 0. Without a session there is no blob. */
PSX_EXPORT int gpu_hd_textures_residency_save(void** out, size_t* out_size);
/* Restores the tracking from a slot's blob; 1 when restored, 0 when refused. */
PSX_EXPORT int gpu_hd_textures_residency_load(const void* blob, size_t size);
PSX_END_DECLS

#ifdef __cplusplus
namespace psx::hd {
/* Test seam: a stand-in session that answers the activity queries and receives every
 * tracking call. The product never installs one. */
struct TestSession {
    int active;
    int dump;
    void (*invalidate)(int x, int y, int w, int h);
    void (*begin_upload)(int x, int y, int w, int h);
    void (*track_upload)(int x, int y, int w, int h, const uint16_t* pixels);
    void (*begin_copy)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
    void (*end_copy)();
    void (*observe_draw)(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* box,
                         uint32_t texture_window, int semi_transparent);
};
void set_test_session(const TestSession* session);
/* The VRAM array the GPU last handed over. */
const uint16_t* vram();
} // namespace psx::hd
#endif

#endif
