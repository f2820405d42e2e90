// The game window the context lives on and its swap interval, as the present and the swap
// need them.
#pragma once

#include <cstdint>

namespace psx::platform {
struct Window;
struct GlContext;
}

namespace psx::gl {

// The window given to gl_renderer_init_context; null without a context.
platform::Window* gl_context_window();
bool gl_context_exists();
// The renderer's own context; null without one.
platform::GlContext* gl_context_main();
// Its drawable in pixels; 0 x 0 without a context or window.
void gl_window_pixels(int* width, int* height);
// The swap interval as last set (0 immediate, 1 vsync, -1 adaptive); the present thread
// reads it too.
int gl_swap_interval_stored();
// Gives driver vsync up for the rest of the run: interval 0 through the driver and, when the
// driver takes it, stored as 0, kept by later settings and counted as a change. False when
// the driver refused.
bool gl_swap_give_up_vsync();
// Changes of the swap interval so far (the present thread watches it).
uint64_t gl_swap_interval_change_count();
// Tests: vsync may be given up again.
void gl_swap_give_up_forget();

} // namespace psx::gl
