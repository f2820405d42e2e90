// The OpenGL renderer is not built: no context, so start-up takes the software path.
#include "render_gl/gl_context.h"

extern "C" {
int gl_renderer_init_context(void*) { return 0; }
void gl_renderer_shutdown(void) {}
int gl_renderer_set_bezel(const uint8_t*, int, int) { return 0; }
void gl_renderer_set_bloom(float) {}
void gl_renderer_set_post_shader(const char*) {}
void gl_renderer_set_dynamic_resolution(int) {}
void gl_renderer_set_interpolation_source(int) {}
}
