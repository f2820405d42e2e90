/* The picture settings the present path reads (display aspect, scanlines, post gamma, movie
 * filter, chroma smoothing, the 24-bit display note), the widescreen fit to the texture limit
 * and the scale information the debug server shows. */
#ifndef VDZ_RENDER_GL_GL_PICTURE_SETTINGS_H
#define VDZ_RENDER_GL_GL_PICTURE_SETTINGS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Non-positive values mean 4:3. */
PSX_EXPORT void gl_renderer_set_display_aspect(int num, int den);
/* Strength clamped to 0..1. */
PSX_EXPORT void gl_renderer_set_scanlines(int on, float strength);
/* Whether scanlines are on; the strength through strength_out when given. */
PSX_EXPORT int gl_renderer_get_scanlines(float* strength_out);
/* Non-finite means 1.0; clamped to 0.5..3.0; within 0.005 of 1.0 is 1.0. A change redraws. */
PSX_EXPORT void gl_renderer_set_post_gamma(float gamma);
PSX_EXPORT float gl_renderer_get_post_gamma(void);
/* 0 nearest, 1 bilinear, 2 sharp bilinear, 3 bicubic; other values are ignored. */
PSX_EXPORT void gl_renderer_set_fmv_filter(int filter);
PSX_EXPORT void gl_renderer_set_fmv_chroma_smoothing(int on);
PSX_EXPORT int gl_renderer_fmv_chroma_smoothing(void);
/* Movie frames drawn with chroma smoothing. */
PSX_EXPORT uint64_t gl_renderer_fmv_chroma_frames(void);
/* Whether the next CPU frames are 24-bit display pictures. */
PSX_EXPORT void gl_renderer_note_present_depth24(int on);
PSX_EXPORT int gl_renderer_fmv_hd_debug_json(char* buffer, size_t size);
/* Narrows a wide aspect so that the native-wide surface of display_width columns stays
 * within the GL texture limit; 1 when it changed num:den. */
PSX_EXPORT int gl_renderer_fit_wide_aspect(int display_width, int* num, int* den);

/* Scale and surface information, in this order (see gl_renderer_scale_info). */
typedef struct GlScaleInfo {
    int32_t requested_scale;
    int32_t scale;         /* 0 while not ready */
    int32_t max_scale;     /* "gl_max_scale" */
    int32_t max_dim;       /* "gl_max_dim" */
    int32_t clamp_reasons; /* "gl_clamp_reason" */
    int32_t alloc_retries; /* "gl_alloc_retries" */
    int32_t budget_mib;    /* "gl_budget_mib" */
    int32_t fbo_w;         /* "fbo_w" */
    int32_t fbo_h;         /* "fbo_h" */
    int32_t window_w;
    int32_t window_h;
    int32_t hr_scale;           /* "hr_scale" */
    int32_t windowed;           /* "windowed" */
    int32_t hires_window_x;     /* "hires_window_x" */
    int32_t hires_window_w;     /* "hires_window_w" */
    int32_t hires_fbo_w;        /* "hires_fbo_w" */
    int32_t hires_fbo_h;        /* "hires_fbo_h" */
    int32_t hires_window_grows; /* "hires_window_grows" */
    int32_t hires_window_tiles; /* "hires_window_tiles" */
    int32_t hires_window_mib;   /* "hires_window_mib" */
    int32_t alloc_scale;        /* "alloc_scale" */
} GlScaleInfo;
/* Fills info; returns whether the renderer is ready (0 for a null pointer). */
PSX_EXPORT int gl_renderer_scale_info(GlScaleInfo* info);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gl {
// The settings as the present path reads them.
struct PictureSettings {
    int aspect_num = 4, aspect_den = 3;
    bool scanlines = false;
    float scanline_strength = 0.5f;
    float post_gamma = 1.0f;
    int fmv_filter = 0;
    bool chroma_smoothing = false;
    uint64_t chroma_frames = 0;
    bool depth24 = false;
};
extern PictureSettings s_picture;
// The largest usable scale for a texture limit and a memory budget (bytes, 0 none).
int max_usable_scale(int max_dim, uint64_t budget);
} // namespace psx::gl
#endif

#endif
