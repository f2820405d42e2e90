/* Projection capture and replay for mod plugins: every RTPS and RTPT of a real frame is
 * recorded with its matrix, paired at the frame's end with the most similar record of the
 * frame before, and during a render pass each matching command is given a matrix between
 * the two, for that command alone. Emulator thread only; null objects are ignored. */
#ifndef VDZ_RENDER_GL_PROJECTION_CAPTURE_H
#define VDZ_RENDER_GL_PROJECTION_CAPTURE_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

typedef struct PSXProjectionCapture PSXProjectionCapture;

typedef struct PSXProjectionStats {
    uint32_t captured;
    uint32_t blended;
    uint32_t changed;
    uint32_t unmatched;
    uint32_t rejected;
    uint32_t overflowed;
    uint32_t replayed;
} PSXProjectionStats;

PSX_BEGIN_DECLS

/* capacity: records per frame, 1..262144; null otherwise or without memory. */
PSX_EXPORT PSXProjectionCapture* psx_projection_create(uint32_t capacity);
PSX_EXPORT void psx_projection_destroy(PSXProjectionCapture* object);
PSX_EXPORT void psx_projection_invalidate(PSXProjectionCapture* object);
/* A whole-machine load or new plugins: every object forgets its frames. */
PSX_EXPORT void psx_projection_reset_session(void);
/* Outside render passes only. */
PSX_EXPORT void psx_projection_capture_begin(PSXProjectionCapture* object);
/* frame_gap: guest frames since the previous capture; distance_limit: the largest plausible
 * change of a translation axis per frame. */
PSX_EXPORT void psx_projection_capture_end(PSXProjectionCapture* object, uint32_t frame_gap, uint32_t distance_limit);
/* Inside render passes only; phase in 1/65536 of the way from the previous frame. */
PSX_EXPORT void psx_projection_replay_begin(PSXProjectionCapture* object, uint32_t phase);
PSX_EXPORT void psx_projection_replay_end(PSXProjectionCapture* object);
PSX_EXPORT void psx_projection_stats(const PSXProjectionCapture* object, PSXProjectionStats* out);
/* The GTE's hook before RTPS and RTPT: 1 when it replaced RT and TR for this command. */
PSX_EXPORT int psx_projection_command(CPUState* ctx, uint32_t command);

PSX_END_DECLS

#endif
