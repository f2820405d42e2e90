/* The OpenGL renderer's context on the game window and the presentation choices made
 * with it at session start. Until the renderer is built no context can be made: the
 * session then falls back to the software renderer. */
#ifndef VDZ_RENDER_GL_GL_CONTEXT_H
#define VDZ_RENDER_GL_GL_CONTEXT_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* window: the front end's platform window (opaque here). 1 when the context, the surfaces
 * and the programs were made; 0 when the caller must fall back to the software renderer
 * (no context is left behind). */
PSX_EXPORT int gl_renderer_init_context(void* window);
/* Whether the context's vendor is NVIDIA. */
PSX_EXPORT int gl_renderer_vendor_is_nvidia(void);
/* Stops the render and present threads and deletes the renderer's objects and context;
 * harmless without one. */
PSX_EXPORT void gl_renderer_shutdown(void);
/* The artwork drawn around the picture, width x height RGBA bytes, top row first (copied).
 * No pixels or an empty size removes it (1); 0 without a renderer or when the texture
 * cannot be made, else 1. */
PSX_EXPORT int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height);
/* 1 while a bezel texture exists. */
PSX_EXPORT int gl_renderer_has_bezel(void);
PSX_EXPORT void gl_renderer_set_bloom(float amount);
/* Path of a post-effect chain; null or empty for none. */
PSX_EXPORT void gl_renderer_set_post_shader(const char* path);
PSX_EXPORT void gl_renderer_set_dynamic_resolution(int on);
PSX_EXPORT void gl_renderer_set_interpolation_source(int source);

PSX_END_DECLS

#endif
