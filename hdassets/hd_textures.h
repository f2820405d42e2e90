/* The HD texture session. No texture pack can be opened yet: there is never a session,
 * so drawing, uploads and copies have nothing to keep in step (gpu/seams/hdassets.h). */
#ifndef VDZ_HDASSETS_HD_TEXTURES_H
#define VDZ_HDASSETS_HD_TEXTURES_H

#include <stdint.h>

#include "gpu/seams/hdassets.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* After a save-state load: the session's caches and upload tracking are rebuilt from the
 * bound VRAM. Nothing without a session. */
PSX_EXPORT void gpu_hd_textures_restage(void);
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
