/* The PSXRTI1 route reader (one digital pad) the debug server preloads routes with; its
 * records follow the same rules as the other route versions (savestate/routes/input_route_format.h). */
#ifndef VDZ_DEBUG_INPUT_ROUTE_V1_H
#define VDZ_DEBUG_INPUT_ROUTE_V1_H

#include <stdint.h>
#include <stdio.h>

#include "savestate/routes/input_route_format.h"
#include "savestate/seams/debug.h" /* input_route_read, which the route session admits with */

#endif
