// Dynamic resolution: whether it runs and between which scale levels, the forcing and
// trace switches, stepping the renderer to a level, and the status for the debug server.
// The per-frame step is the host frame's (dynres_step.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/exported.h"

extern "C" {
PSX_EXPORT extern bool g_dynres;
}

PSX_BEGIN_DECLS
/* The level in force, -1 when dynamic resolution is off. */
PSX_EXPORT int psx_dynres_force(int level);
PSX_EXPORT void psx_dynres_summary(int* active, int* level, int* floor, int* ceiling);
/* The last closed window's load of the controller in charge; 0 while dynamic resolution is off. */
PSX_EXPORT double psx_dynres_load(void);
/* The JSON members without braces; returns the snprintf length. */
PSX_EXPORT int psx_dynres_status_json(char* buffer, size_t size);
PSX_END_DECLS

namespace psx::frontend {

// Resets both controllers and decides afresh for the current session values.
void dynres_setup();
// Steps the renderer's internal scale to the level now when it differs, timing the step.
void dynres_apply_level(int level);

bool dynres_active();
void dynres_switch_off();
void dynres_mark_on();

void dynamic_resolution_reset(); // tests: closes the trace, forgets everything

} // namespace psx::frontend
