/* Video timing of the machine: the frame, line and lines-per-frame lengths of the current
 * video standard (the globals are declared and defined with the machine's device seam,
 * which reads them). */
#ifndef VDZ_GPU_VIDEO_TIMING_H
#define VDZ_GPU_VIDEO_TIMING_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

/* Selects PAL (any non-zero value) or NTSC; 1 when the standard changed, 0 when it was
 * already selected. */
PSX_EXPORT int psx_video_timing_set_pal(int pal);
PSX_EXPORT int psx_video_timing_is_pal(void);
/* Grows by 1 at every change of standard. */
PSX_EXPORT uint32_t psx_video_timing_generation(void);

PSX_END_DECLS

#endif
