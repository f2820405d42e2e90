// The pointer as the PS1 mouse and the GunCon read it: relative mouse mode, the motion
// gathered since the last read, the position over the window and the crosshair cursor.
#pragma once

#include <cstdint>

#include "frontend/platform/platform.h"

namespace psx::platform {

// Relative mode is one setting for the whole process under SDL2; it is switched on only
// while the given window has input focus. Switching off always works. Returns whether it
// is on afterwards.
bool window_set_relative_mouse(Window* window, bool on);
bool relative_mouse_active();
// Motion since the last call and the buttons held (bit n: button n + 1).
uint32_t relative_mouse_motion(float* dx, float* dy);
// The pointer over the focused window, in window coordinates, and the buttons held.
uint32_t mouse_position(float* x, float* y);
// The crosshair (created once and kept) or the default arrow.
void cursor_set_crosshair(bool crosshair);

} // namespace psx::platform
