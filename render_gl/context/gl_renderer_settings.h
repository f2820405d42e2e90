/* Drawing choices the session hands the OpenGL renderer before the game starts. */
#ifndef VDZ_RENDER_GL_GL_RENDERER_SETTINGS_H
#define VDZ_RENDER_GL_GL_RENDERER_SETTINGS_H

#include "machine/exported.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/draw/pgxp_depth.h"

PSX_BEGIN_DECLS

/* Non-zero lets textured draws with different texture windows share a batch (default off). */
PSX_EXPORT void gl_renderer_set_texture_window_batching(int on);
PSX_EXPORT int gl_renderer_texture_window_batching(void);
/* Non-zero (the default): the native-wide centre is blitted from the VRAM picture instead
 * of drawn from mirrored batches. */
PSX_EXPORT void gl_renderer_set_wide_fast(int on);
PSX_EXPORT int gl_renderer_get_wide_fast(void);

/* The session's drawing settings, kept for the renderer when it starts. */
typedef struct GlSessionSettings {
    int pgxp_depth;
    int pgxp_color_perspective;
    int pgxp_seam;
    float pgxp_depth_threshold;
    int texture_lod;
    int anisotropy;
    int accurate_blending;
    int dithering;
    int fmv_chroma_smoothing;
    int post_aa;
    int cpu_auth_dual;
} GlSessionSettings;
PSX_EXPORT void gl_renderer_set_texture_lod(int level, int anisotropy);
PSX_EXPORT void gl_renderer_set_accurate_blending(int on);
PSX_EXPORT void gl_renderer_set_dithering(int mode);
PSX_EXPORT void gl_renderer_set_post_aa(int mode);
/* Dual raster: the software rasteriser stays authoritative at 1x, OpenGL presents. */
PSX_EXPORT void gl_renderer_set_cpu_auth_dual(int on);
PSX_EXPORT int gl_renderer_cpu_auth_dual(void);
PSX_EXPORT void gl_session_settings(GlSessionSettings* out);
/* Clears what render passes kept of the previous session. */
PSX_EXPORT void render_pass_reset_session(void);

PSX_END_DECLS

#endif
