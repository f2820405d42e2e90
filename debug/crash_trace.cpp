#include "debug/crash_trace.h"

#include <cstdio>

namespace {
char s_exit_origin[64];
}

extern "C" {

void psx_crash_trace_set_exit_origin(const char* origin) {
    std::snprintf(s_exit_origin, sizeof s_exit_origin, "%s", origin ? origin : "");
}

const char* psx_crash_trace_exit_origin(void) { return s_exit_origin; }
}
