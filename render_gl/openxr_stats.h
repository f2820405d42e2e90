/* The OpenXR interface's statistics. This build has no OpenXR: every count is zero. */
#ifndef VDZ_RENDER_GL_OPENXR_STATS_H
#define VDZ_RENDER_GL_OPENXR_STATS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxOpenxrStats {
    uint64_t session_generation;           /* 0 before the first session */
    uint64_t submitted_session_generation; /* session of the last submitted frame */
    uint32_t running;
    uint32_t tracking;
    uint64_t submitted;
    uint64_t empty;
    uint64_t failures;
} PsxOpenxrStats;

PSX_EXPORT void psx_openxr_stats(PsxOpenxrStats* out);
PSX_END_DECLS

#endif
