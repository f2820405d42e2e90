// Nothing is recorded until the debug server's timing views exist.
#include "debug/frame_timing.h"

#include <cstdio>

extern "C" {
void host_frame_stamp(uint64_t, uint64_t, int) {}
void latency_ring_frame_begin(void) {}
void latency_ring_mark(int) {}
void latency_ring_restamp_input(uint64_t) {}
void latency_ring_set_present_mode(int) {}

static char s_latency_backend[16] = "";
void latency_ring_set_backend(const char* name) {
    std::snprintf(s_latency_backend, sizeof s_latency_backend, "%s", name ? name : "");
}
const char* latency_ring_backend(void) { return s_latency_backend; }
}
