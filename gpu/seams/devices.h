/* What the GPU needs of the other devices (implemented in devices/mdec/ and devices/sio/):
 * whether a movie is playing, whether a card exchange holds the present, and the serial
 * port's part sizes for the state-size survey. */
#ifndef VDZ_GPU_SEAMS_DEVICES_H
#define VDZ_GPU_SEAMS_DEVICES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Non-zero when a colour decode happened within the last `frames` frames (and half a frame). */
PSX_EXPORT int mdec_recently_active(uint32_t frames);
/* While a card exchange runs the present of the frame may wait for it (up to 1/6 s). */
PSX_EXPORT int sio_hold_present_for_card(void);
/* Pad, card and pacing part sizes, the rumble part's 8 when the layout may omit it (else
 * 0), and the GPU register block's 296, for the state-size survey. */
PSX_EXPORT void sio_source_survey_sizes(uint32_t out[5]);

PSX_END_DECLS

#endif
