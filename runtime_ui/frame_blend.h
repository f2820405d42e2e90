/* Frame blend: averages each presented ARGB frame with the previous one in place, a cheap
 * interlace and flicker smoother. The history holds the unfiltered frames. */
#ifndef VDZ_FRONTEND_RUNTIME_UI_FRAME_BLEND_H
#define VDZ_FRONTEND_RUNTIME_UI_FRAME_BLEND_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct OstrelFrameBlend {
    uint32_t* previous;
    size_t capacity; /* pixels */
    uint32_t width;
    uint32_t height;
    uint32_t has_previous;
} OstrelFrameBlend;

PSX_EXPORT OstrelFrameBlend* ostrel_frame_blend_create(void);
PSX_EXPORT void ostrel_frame_blend_destroy(OstrelFrameBlend* state);
PSX_EXPORT void ostrel_frame_blend_reset(OstrelFrameBlend* state);
/* 1 when the frame was blended with the stored one, which it then replaces. */
PSX_EXPORT int ostrel_frame_blend_apply(OstrelFrameBlend* state, uint32_t* pixels, int width, int height, int pitch);
/* 1 when blended with the stored frame, which stays (for repeated or paused frames). */
PSX_EXPORT int ostrel_frame_blend_apply_holding(OstrelFrameBlend* state, uint32_t* pixels, int width, int height,
                                                int pitch);

PSX_END_DECLS

#endif
