// Stand-in for the debug tools the server does not serve yet: input overrides and routes,
// the toggle keys. Nothing is recorded and nothing waits. The debug tools replace this file as
// a whole.
#include <cstdio>

#include "codegen/seams/debug.h"
#include "debug/crash_trace.h"
#include "debug/debug_hooks.h"
#include "debug/debug_server.h"
#include "devices/seams/debug.h"
#include "machine/core/post_mortem.h"
#include "machine/seams/debug.h"
#include "savestate/seams/debug.h"

extern "C" {

// Input overrides and routes.
uint16_t debug_server_update_poll(int, uint16_t buttons, int) { return buttons; }
uint64_t debug_server_input_route_consumed(void) { return 0; }

int psx_debug_toggle_key(int, char* buffer, int size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "unavailable (debug tools not built)");
    return 0;
}

} // extern "C"
