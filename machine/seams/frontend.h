/* What the machine needs of the host front end (implemented in frontend/). */
#ifndef VDZ_MACHINE_SEAMS_FRONTEND_H
#define VDZ_MACHINE_SEAMS_FRONTEND_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Host frames presented so far; written only by the host frame loop. */
PSX_EXPORT extern uint64_t s_frame_count;

PSX_END_DECLS

#endif
