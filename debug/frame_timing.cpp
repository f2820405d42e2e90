// The latency ring's backend name; the stamps and marks are the debug server's stand-ins.
#include "debug/frame_timing.h"

#include <cstdio>

extern "C" {

static char s_latency_backend[16] = "";
void latency_ring_set_backend(const char* name) {
    std::snprintf(s_latency_backend, sizeof s_latency_backend, "%s", name ? name : "");
}
const char* latency_ring_backend(void) { return s_latency_backend; }
}
