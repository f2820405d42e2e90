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
/* "off" until an enable or disable has run, "not_compiled" afterwards. */
PSX_EXPORT const char* psx_openxr_stage(void);
/* Resets the interface: 1 when disabling, 0 (refused) when enabling. */
PSX_EXPORT int psx_mod_openxr_enable(int on);
/* Clears the hand and origin poses. */
PSX_EXPORT void psx_mod_openxr_recenter(void);
/* The hand record's sequence: advanced by each enable, disable and recentre. */
PSX_EXPORT uint64_t psx_openxr_hands_sequence(void);
PSX_END_DECLS

#endif
