/*
 * Gives the shared dispatch-state variables their one definition, every one starting at zero.
 */
#include "machine/cpu/dispatch/dispatch_state.h"

extern "C" {
int32_t g_psx_dispatch_depth = 0;
int32_t g_interp_call_nesting = 0;
int32_t g_precise_mode = 0;
int32_t g_call_unit_depth = 0;
psx::SampledWord<int32_t> g_exec_phase{0};
int32_t g_idle_note_pass_next = 0;
}
