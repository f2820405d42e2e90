// OpenGL contexts for tests without a display server: Mesa's surfaceless EGL platform with a
// desktop 3.3 core context, installed as the platform layer's GL driver. The "window" is a
// token whose back buffer is a pbuffer of its size (framebuffer 0 can be drawn and read);
// swaps flush and are counted. Adaptive vsync (-1) is refused, as many drivers do.
#pragma once

#include <string>

namespace psx::platform {
struct Window;
}

namespace egl_test {

// Installs the driver (false when EGL cannot give a 3.3 core context, with why()).
bool install();
// Puts the platform's own driver back and releases the EGL display.
void uninstall();
const std::string& why();

// A window token the driver accepts; its drawable is width x height pixels. Called again
// with another size it resizes the window: the back buffer follows at the next
// make-current or swap.
psx::platform::Window* window(int width = 640, int height = 480);
// Swaps since the driver was first installed.
unsigned long long swaps();
// Whether framebuffer 0 has storage (the implementation gave a pbuffer configuration).
bool has_back_buffer();

// Entry points the next lookups do not find (as a driver without them would answer).
void hide_proc(const char* name);
// Textures and renderbuffers wider than `width` fail with GL_OUT_OF_MEMORY, as a GPU out of
// memory answers; 0 lets every size through.
void fail_allocations_wider_than(int width);
// Back to finding every entry point and allocating every size.
void reset_faults();
// Context creation and make-current fail while set.
void fail_context_creation(bool fail);
void fail_make_current(bool fail);

} // namespace egl_test
