#include "render_gl/gl_renderer_settings.h"

namespace {
// Batching is the renderer's default; the player may turn it off.
struct {
    int texture_window_batching = 1;
    int wide_fast = 0;
} s_settings;
} // namespace

extern "C" {
void gl_renderer_set_texture_window_batching(int on) { s_settings.texture_window_batching = on != 0; }
int gl_renderer_texture_window_batching(void) { return s_settings.texture_window_batching; }
void gl_renderer_set_wide_fast(int on) { s_settings.wide_fast = on != 0; }
int gl_renderer_wide_fast(void) { return s_settings.wide_fast; }
}
