/* The PSXRTI1 route reader (one digital pad) the debug server preloads routes with; its
 * records follow the same rules as the other route versions (savestate/input_route_format.h). */
#ifndef VDZ_DEBUG_INPUT_ROUTE_V1_H
#define VDZ_DEBUG_INPUT_ROUTE_V1_H

#include <stdint.h>
#include <stdio.h>

#include "machine/exported.h"
#include "savestate/input_route_format.h"

PSX_BEGIN_DECLS

/* Reads from the file's current position into up to 65,536 steps. Null on success, else the
 * reason text; both counts are 0 after a failure. */
PSX_EXPORT const char* input_route_read(FILE* file, InputRouteStep* steps, uint32_t* out_steps, uint32_t* out_frames);

PSX_END_DECLS

#endif
