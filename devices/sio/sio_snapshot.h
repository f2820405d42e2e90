/* The serial port's save-state section: the core (registers, pad, card protocol with both
 * parked slot contexts, pacing, acknowledge record, rumble, and the model extension) and,
 * in the full section only, a short trailer. The layout depends on the models sio_init
 * chose, so a section is only valid for the same models. Validation refuses a section
 * before anything changes; a refused read leaves the port as it was. */
#ifndef VDZ_DEVICES_SIO_SIO_SNAPSHOT_H
#define VDZ_DEVICES_SIO_SIO_SNAPSHOT_H

#include <stdint.h>

#include "gpu/seams/devices.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Full section: core and trailer. */
PSX_EXPORT uint32_t sio_snapshot_bytes(void);
PSX_EXPORT int sio_snapshot_write(uint8_t* buffer);
PSX_EXPORT int sio_snapshot_shape_ok(uint32_t length);
PSX_EXPORT int sio_snapshot_validate(const uint8_t* data, uint32_t length);
PSX_EXPORT int sio_snapshot_read(const uint8_t* data, uint32_t length);

/* Replay section: the core alone. */
PSX_EXPORT uint32_t sio_replay_snapshot_bytes(void);
PSX_EXPORT int sio_replay_snapshot_write(uint8_t* buffer);
PSX_EXPORT int sio_replay_snapshot_shape_ok(uint32_t length);
PSX_EXPORT int sio_replay_snapshot_validate(const uint8_t* data, uint32_t length);
PSX_EXPORT int sio_replay_snapshot_read(const uint8_t* data, uint32_t length);

/* Where the registers, the pad part, the card part and the pacing part end, and the full
 * size. */
PSX_EXPORT void sio_snapshot_section_ends(uint32_t out[5]);

PSX_END_DECLS

#endif
