/* Drawing choices the session hands the OpenGL renderer before the game starts. */
#ifndef VDZ_RENDER_GL_GL_RENDERER_SETTINGS_H
#define VDZ_RENDER_GL_GL_RENDERER_SETTINGS_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Non-zero batches draws that share a texture window. */
PSX_EXPORT void gl_renderer_set_texture_window_batching(int on);
PSX_EXPORT int gl_renderer_texture_window_batching(void);
/* Non-zero: the native-wide picture takes the fast path instead of mirroring in full. */
PSX_EXPORT void gl_renderer_set_wide_fast(int on);
PSX_EXPORT int gl_renderer_wide_fast(void);

PSX_END_DECLS

#endif
