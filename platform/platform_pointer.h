// The pointer as the PS1 mouse and the GunCon read it (relative mode is platform_mouse.h's): the motion
// gathered since the last read, the position over the window and the crosshair cursor.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/platform_mouse.h"

namespace psx::platform {

// Motion since the last call and the buttons held (bit n: button n + 1).
uint32_t relative_mouse_motion(float* dx, float* dy);
// The pointer over the focused window, in window coordinates, and the buttons held.
uint32_t mouse_position(float* x, float* y);
// The crosshair (created once and kept) or the default arrow.
void cursor_set_crosshair(bool crosshair);

} // namespace psx::platform
