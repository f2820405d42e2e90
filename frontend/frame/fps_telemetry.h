// FPS telemetry: the game's frame rate and speed in the window title, the on-screen status
// line and standard error, once a second.
#pragma once

#include <cstdint>

namespace psx::frontend {

void fps_telemetry_frame(uint64_t frame);
// The hotkey: on becomes off and back; a new window starts at the next frame.
void fps_telemetry_toggle();
bool fps_telemetry_on();
void fps_telemetry_reset(); // tests
// A save-state load: the rate window starts again at the next frame.
void fps_telemetry_restart_window();

} // namespace psx::frontend
