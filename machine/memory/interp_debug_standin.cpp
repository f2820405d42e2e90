// Stand-in for the interpreter front's debug entry points: nothing steps, runs or stops at
// a breakpoint, no breakpoint can be added and no trace is kept. The debug front replaces
// this file as a whole.
#include "machine/memory/bus.h"

extern "C" {

int interp_init(void) { return 0; }
int interp_step(void) { return 0; }
int interp_run(void) { return 0; }
int interp_hit_breakpoint(void) { return 0; }
uint32_t interp_break_add(uint32_t) { return 0xFFFFFFFFu; }
int interp_break_remove(uint32_t) { return 0; }
int interp_break_clear_all(void) { return 0; }
int interp_trace_enable(int) { return 0; }
int interp_trace_count(void) { return 0; }
int interp_trace_get(int) { return 0; }

} // extern "C"
