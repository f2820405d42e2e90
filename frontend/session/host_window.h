// The session's window, created by start-up; null in headless runs.
#pragma once

#include "platform/platform.h"

namespace psx::frontend {

void set_host_window(platform::Window* window);
platform::Window* host_window();

} // namespace psx::frontend
