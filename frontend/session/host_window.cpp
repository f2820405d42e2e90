/*
 * Keeps the session's window pointer without owning it; null until set.
 */
#include "frontend/session/host_window.h"

namespace psx::frontend {

namespace {
platform::Window* s_window = nullptr;
}

void set_host_window(platform::Window* window) { s_window = window; }
platform::Window* host_window() { return s_window; }

} // namespace psx::frontend
