/* Post effects on present: the player's preset, bloom and post anti-aliasing, with their
 * settings and statistics. */
#ifndef VDZ_RENDER_GL_POSTFX_H
#define VDZ_RENDER_GL_POSTFX_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct BloomStats {
    float strength;
    float threshold;
    uint64_t passes;
    uint64_t timed;
    double us_mean;
    uint64_t gen_timed;
    double gen_us_mean;
    uint64_t reused;
} BloomStats;

/* 1 when the player's preset is loaded and has not failed. */
PSX_EXPORT int gl_renderer_post_shader_loaded(void);
/* The preset's path, status and host overrides as a JSON fragment (no braces); its length,
 * or 0 with an empty string when it does not fit. */
PSX_EXPORT int gl_renderer_post_shader_debug(char* buffer, int size);
/* 0 off, 1 fxaa, 2 fxaa_hq. */
PSX_EXPORT int gl_renderer_post_aa(void);
PSX_EXPORT uint64_t gl_renderer_post_aa_passes(void);
PSX_EXPORT double gl_renderer_post_aa_gpu_us(void);
PSX_EXPORT float gl_renderer_get_bloom(void);
/* A strength in 0..2 and a threshold > 0 are stored; out (if any) gets the statistics. */
PSX_EXPORT void gl_renderer_bloom_debug(float strength, float threshold, BloomStats* out);

PSX_END_DECLS

#ifdef __cplusplus
#include <GL/glcorearb.h>

namespace psx::gl {
// Whether any stage is enabled (bloom, a preset path, anti-aliasing).
bool postfx_wanted();
// Runs the enabled stages over the window rectangle (origin bottom left).
void postfx_present(bool fresh_source, bool real_frame, int x, int y, int width, int height);
// The framebuffer and texture the coming present draws from; the rectangle in units where
// the texture measures extent_w x extent_h.
void postfx_note_source(GLuint fbo, GLuint texture, int x, int y, int width, int height, float extent_w,
                        float extent_h);
// A second view in the band [band_start, band_start + width) of an output total_w wide.
void postfx_note_center(GLuint fbo, GLuint texture, int x, int y, int width, int height, int band_start, int total_w,
                        float extent_w, float extent_h);
void pfx_mask_wanted_update();
// Forgets every GL object of the stages and shared surfaces (the context is going away).
void postfx_release_objects();
// Programs compiled and passes reused on generated frames so far.
uint64_t postfx_programs_compiled();
uint64_t postfx_passes_reused();
// Empties the host override table (a fresh process's state).
void pfx_overrides_clear();
} // namespace psx::gl
#endif

#endif
