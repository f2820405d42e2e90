/* What the GPU needs of the other devices (implemented in devices/mdec/ and devices/sio/):
 * whether a movie is playing, whether a card exchange holds the present, and the serial
 * port's part sizes for the state-size survey. */
#ifndef VDZ_GPU_SEAMS_DEVICES_H
#define VDZ_GPU_SEAMS_DEVICES_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Non-zero when a colour decode happened within the last `frames` frames (and half a frame). */
PSX_EXPORT int mdec_recently_active(uint32_t frames);
/* While a card exchange runs the present of the frame may wait for it (up to 1/6 s). */
PSX_EXPORT int sio_hold_present_for_card(void);
/* Pad, card and pacing part sizes, the rumble part's 8 when the layout may omit it (else
 * 0), and the GPU register block's 296, for the state-size survey. */
PSX_EXPORT void sio_source_survey_sizes(uint32_t out[5]);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The GPU's calls into the other devices, through this table rather than the names so the
 * GPU links without them. devices/gpu_seams.cpp fills it at start-up and again from the
 * motion decoder's and the serial port's attach, which a program of the static layers
 * calls. Until then no movie plays, no card holds the present and the serial port's parts
 * are not counted. */
struct GpuDevicesSeams {
    PSX_SEAM(mdec_recently_active);
    PSX_SEAM(sio_hold_present_for_card);
    PSX_SEAM(sio_source_survey_sizes);
};
extern GpuDevicesSeams gpu_devices_seams;
} // namespace psx
#endif

#endif
