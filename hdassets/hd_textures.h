/* The HD texture session: the one texture-pack folder the player chose, kept in step with
 * VRAM through the GPU's reports (gpu/seams/hdassets.h), answering the OpenGL renderer's
 * textured draws and writing dumps. It has no lock: callers on the emulator thread take the
 * renderer over first. */
#ifndef VDZ_HDASSETS_HD_TEXTURES_H
#define VDZ_HDASSETS_HD_TEXTURES_H

#include <stddef.h>
#include <stdint.h>

#include "gpu/seams/hdassets.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Opens dir as the session (a null or empty dir with both flags 0 removes it): 1, or 0 with
 * the reason in buf and the current session kept. */
PSX_EXPORT int gpu_hd_textures_configure(const char* dir, int replacements, int dumps, char* buf, size_t size);
/* Reopens the current session's folder with its flags. */
PSX_EXPORT int gpu_hd_textures_reload(char* buf, size_t size);
/* HD mode off, the renderer's replacements dropped and the session ended. */
PSX_EXPORT void gpu_hd_textures_shutdown(void);
PSX_EXPORT void gpu_hd_textures_set_dump_enabled(int on);
/* Forgets every tracked upload of both packs and every composed image. */
PSX_EXPORT void gpu_hd_textures_reset_tracking(void);
PSX_EXPORT int gpu_hd_textures_replacements_enabled(void);

typedef struct GpuHdTextureDiag {
    const char* root;
    int32_t active;
    int32_t replacements;
    int32_t dump;
    int32_t format; /* 1 Beetle-style, 2 DuckStation layout */
    uint64_t draw_queries, matched_draws, ready_draws, applied_draws;
    uint64_t dumped_textures;
    uint64_t replacement_count;
    const char* diagnostic; /* valid while the session lives */
    uint64_t pending_dump_sources;
    uint64_t composition_hits, composition_builds, composition_pixels, gl_uploads, gl_evictions;
    uint64_t decoded_images, decode_evictions, decoded_bytes;
} GpuHdTextureDiag;
PSX_EXPORT void gpu_hd_textures_get_diag(GpuHdTextureDiag* out);
/* The Beetle-style uploads under one VRAM position as JSON objects; 0 without a session. */
PSX_EXPORT int gpu_hd_textures_debug_uploads_at(int x, int y, char* out, size_t out_size);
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
 * row_bytes apart (null when the renderer's cache holds the image already); key_a names the
 * image and key_b is the session generation it belongs to; the source rectangle is in
 * page-relative texels. mode: 1 Beetle-style, 5 Beetle-style for any palette, 2 single
 * replacement, 3 single semi-transparent replacement, 4 composed image. */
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
/* The same without asking the renderer's cache: pixels are always filled. */
PSX_EXPORT int gpu_hd_textures_acquire_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y,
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
/* Test seam: a scripted session that answers the activity queries and receives every
 * tracking call in place of the real one, for the GPU and renderer tests. The product never
 * installs one. */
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
