/* What input routes need of the debug layer (implemented in debug/): the PSXRTI1 reader the
 * debug server's route preload shares, the exit origin the crash and run reports name, and
 * the machine event ring the route observer dumps at its boundaries and the
 * watched-write history a finished route capture keeps; the consumed route position and the
 * file publish that comparison-run state saves use. */
#ifndef VDZ_SAVESTATE_SEAMS_DEBUG_H
#define VDZ_SAVESTATE_SEAMS_DEBUG_H

#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"
#include "savestate/routes/input_route_format.h"

PSX_BEGIN_DECLS

/* Reads a PSXRTI1 route from the file's current position into up to 65,536 steps. Null on
 * success, else the reason text; both counts are 0 after a failure. */
PSX_EXPORT const char* input_route_read(FILE* file, InputRouteStep* steps, uint32_t* out_steps, uint32_t* out_frames);
/* The watched-write history of the listed RAM addresses (up to 32) as JSON lines, a
 * coverage line first; 0 on a write error. */
PSX_EXPORT int debug_server_dump_watched_writes(FILE* file, const uint32_t* addresses, uint32_t count);
/* Names how the process ended for the reports; null leaves the current origin. */
PSX_EXPORT void psx_crash_trace_set_exit_origin(const char* origin);
/* Writes the held machine events to the file as one JSON array, oldest first; the number
 * written, or -1 for a null file or a failed write. */
PSX_EXPORT int event_ring_dump_stream(FILE* file);
/* The input-route position the debug server's route has consumed. */
PSX_EXPORT uint64_t debug_server_input_route_consumed(void);
/* Publishes a finished temporary file under its final name; 1 on success. */
PSX_EXPORT int boot_state_replace_file(const char* temp_path, const char* final_path);

PSX_END_DECLS

#endif
