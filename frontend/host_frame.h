/* Per-VBlank host frame on the emulator thread. */
#ifndef VDZ_FRONTEND_HOST_FRAME_H
#define VDZ_FRONTEND_HOST_FRAME_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Host frames presented so far; written only by the host frame loop. */
PSX_EXPORT extern uint64_t s_frame_count;

PSX_END_DECLS

#endif
