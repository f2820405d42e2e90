/*
 * Keeps the wide fast path choice as 0 or 1, off until set.
 */
#include "render_gl/gl_renderer_settings.h"

namespace {
struct {
    int wide_fast = 0;
} s_settings;
} // namespace

extern "C" {
void gl_renderer_set_wide_fast(int on) { s_settings.wide_fast = on != 0; }
int gl_renderer_wide_fast(void) { return s_settings.wide_fast; }
}
