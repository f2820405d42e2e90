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
/* While on, the session writes no texture dumps (generated frames draw old textures again). */
PSX_EXPORT void gpu_hd_textures_suppress_dumps(int on);
/* The session's upload tracking as an opaque blob for a save-state slot: 1 with a malloc'd
 * blob the caller frees, else 0 with null and 0. Without a session there is no blob. */
PSX_EXPORT int gpu_hd_textures_residency_save(void** out, size_t* out_size);
/* Restores the tracking from a slot's blob; 1 when restored, 0 when refused. */
PSX_EXPORT int gpu_hd_textures_residency_load(const void* blob, size_t size);
/* Whether a folder (or one inside it) is a texture pack usable for the game id: 1 with the
 * accepted pack root in out_path, else 0; message always gets the answer shown to the player. */
PSX_EXPORT int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* out_path,
                                                size_t out_path_size, char* message, size_t message_size);

/* A decoded replacement image for one textured draw. The pixels are RGBA8 rows
 * row_bytes apart; key_a and key_b name the replacement; the source rectangle is in VRAM
 * texels. */
typedef struct GpuHdTextureImage {
    const uint8_t* pixels;
    int32_t width, height;
    int32_t row_bytes;
    uint64_t key_a, key_b;
    int32_t src_x, src_y;
    uint32_t src_w, src_h;
    int32_t mode;
    void* lease; /* the session's hold on the pixels */
} GpuHdTextureImage;

/* 1 when a replacement applies to this draw (the image is filled), else 0. */
PSX_EXPORT int gpu_hd_textures_acquire_gl_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y,
                                               const GpuHdTexelBox* bounds, uint32_t texture_window,
                                               int semi_transparent, GpuHdTextureImage* out);
/* Releases the image's pixels and lease and zeroes the record; harmless on an empty one. */
PSX_EXPORT void gpu_hd_textures_release_image(GpuHdTextureImage* image);
/* Counts one applied replacement; returns the value it was given. */
PSX_EXPORT int gpu_hd_textures_note_applied(int value);
/* Counts a GL cache insertion (0) or eviction (1). */
PSX_EXPORT void gpu_hd_textures_note_gl_cache(int evicted);
/* Points the session's VRAM view at another 1 MiB buffer. */
PSX_EXPORT void gpu_hd_textures_bind_vram(uint16_t* vram);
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
    int (*acquire_gl_draw)(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* box,
                           uint32_t texture_window, int semi_transparent, GpuHdTextureImage* out);
    void (*note_gl_cache)(int evicted);
};
void set_test_session(const TestSession* session);
/* The VRAM array the GPU last handed over. */
const uint16_t* vram();
} // namespace psx::hd
#endif

#endif
