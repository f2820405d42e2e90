// The window the renderer's context draws into.
#pragma once

namespace psx::platform {
struct Window;
}

namespace psx::gl {

// Null without a context.
psx::platform::Window* gl_context_window();
// Its drawable in pixels; 0 x 0 without a context or window.
void gl_window_pixels(int* width, int* height);

} // namespace psx::gl
