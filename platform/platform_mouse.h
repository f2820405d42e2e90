// The mouse as the local mouse policy needs it: a nanosecond clock that event stamps
// share, relative mode for one window, and whether a window can take input at all.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace psx::platform {

// Nanoseconds since the platform started; Event::time_ns is on the same clock.
uint64_t ticks_ns();
// A 32-bit millisecond event stamp widened against the 64-bit millisecond count read
// after the event was taken; never later than that count.
uint64_t widen_stamp_ms(uint32_t stamp_ms, uint64_t now_ms);

// Relative mode (hidden cursor, motion without a position) for the window. The platform
// keeps one mode for the whole program, so switching on needs the window to hold the
// keyboard focus, and the mode goes off by itself when that window loses it. Switching
// off always works. False when refused.
bool relative_mouse_set(Window* window, bool on);
bool relative_mouse_active();

// Neither hidden nor minimised; false without a window.
bool window_shown(const Window* window);
// Raises the window and asks the window system for the keyboard focus; the answer comes
// later as a FocusGained event. False when the platform cannot ask.
bool window_request_focus(Window* window);

} // namespace psx::platform
