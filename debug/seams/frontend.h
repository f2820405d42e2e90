/* What the debug tools ask of the front end (frontend/ implements them): the present path's
 * screenshot request and its counters, and the on-screen text layer's image. */
#ifndef VDZ_DEBUG_SEAMS_FRONTEND_H
#define VDZ_DEBUG_SEAMS_FRONTEND_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 when the next presented image will be written to path; 0 headless, under Vulkan or
 * for an empty path. */
PSX_EXPORT int present_shot_request(const char* path);
PSX_EXPORT uint32_t present_shot_seq(void);
PSX_EXPORT int present_shot_ok(void);
/* The text layer's ARGB32 image (row stride = width); 0 when nothing is shown. */
PSX_EXPORT int host_osd_image(const uint32_t** pixels, int* width, int* height);

PSX_END_DECLS

#endif
