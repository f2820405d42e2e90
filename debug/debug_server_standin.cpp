// Stand-in for the debug tools the server does not serve yet: input overrides and routes,
// the read watch, the watched-write history and the toggle keys. Nothing is recorded and
// nothing waits. The debug tools replace this file as a whole.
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

// Input overrides and routes, and the frame record's read watch.
uint16_t debug_server_update_poll(int, uint16_t buttons, int) { return buttons; }
uint64_t debug_server_input_route_consumed(void) { return 0; }
void debug_server_trace_ram_read_watch(uint32_t, uint32_t) {}

int psx_debug_toggle_key(int, char* buffer, int size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "unavailable (debug tools not built)");
    return 0;
}

// Traces.
// No write is watched: the coverage line says so, and no write line follows.
int debug_server_dump_watched_writes(FILE* file, const uint32_t* addresses, uint32_t count) {
    if (!file) return 0;
    int ok = std::fputs("{\"coverage\":\"unrecorded\",\"addresses\":[", file) >= 0;
    for (uint32_t i = 0; addresses && i < count && i < 32; ++i)
        ok = ok && std::fprintf(file, "%s\"%06X\"", i ? "," : "", addresses[i]) > 0;
    return ok && std::fputs("],\"writes\":0}\n", file) >= 0;
}

} // extern "C"
