/* What the HD texture session asks of the OpenGL renderer (render_gl/ implements them): its
 * replacement cache cleared or asked, HD texture mode switched, and the render thread
 * drained before the emulator thread touches the session. */
#ifndef VDZ_HDASSETS_SEAMS_RENDERERS_H
#define VDZ_HDASSETS_SEAMS_RENDERERS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void gl_renderer_set_hd_texture_mode(int on);
PSX_EXPORT void gl_renderer_clear_hd_texture_cache(void);
PSX_EXPORT void gl_renderer_render_thread_sync(const char* reason);
/* 1 with the texture's size when the renderer holds (key, generation). */
PSX_EXPORT int gl_renderer_hd_texture_cached(uint64_t key, uint64_t generation, int* width, int* height);

PSX_END_DECLS

#endif
