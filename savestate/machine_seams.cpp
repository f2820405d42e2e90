// Hands the machine the save-state calls it makes through its seam table, as the program
// (or a test program linking this layer) starts.
#include "machine/seams/savestate.h"

namespace {
const bool filled = [] {
    psx::savestate_seams = {
        savestate_poll,
        psx_rewind_poll,
        psx_selfcheck_enabled,
        psx_selfcheck_poll,
        boot_state_trigger_capture,
        psx_text_source_mismatch,
        source_cpu_return_captures,
        source_cpu_boundary_window,
        input_route_observer_terminal_frame,
        savestate_resume_guard_recover,
    };
    return true;
}();
} // namespace
