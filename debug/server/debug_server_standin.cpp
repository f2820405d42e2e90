// Stand-in for the debug toggle keys, which this build does not carry: every key answers
// that it is unavailable. The debug tools replace this file as a whole.
#include <cstdio>

#include "codegen/seams/debug.h"
#include "debug/reports/crash_trace.h"
#include "debug/rings/debug_hooks.h"
#include "debug/server/debug_server.h"
#include "devices/seams/debug.h"
#include "machine/core/post_mortem.h"
#include "machine/seams/debug.h"
#include "savestate/seams/debug.h"

extern "C" {

int psx_debug_toggle_key(int, char* buffer, int size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "unavailable (debug tools not built)");
    return 0;
}

} // extern "C"
