// GPU time of generated frames: a ring of four time-elapsed queries, each with the CPU
// time of the same frame, read only once their results are there. Render thread only.
#pragma once

#include <cstdint>

namespace psx::gl {

// Begins a query for the next generated frame; false when queries are unavailable or all
// four are still outstanding.
bool fg_timing_begin();
// Ends the query begun last and keeps the frame's CPU time with it.
void fg_timing_end(uint64_t cpu_ns);
// Hands every finished query, oldest first, to sample (seconds); never waits.
void fg_timing_collect(void (*sample)(double cpu_s, double gpu_s));
int fg_timing_outstanding();
void fg_timing_free();

} // namespace psx::gl
