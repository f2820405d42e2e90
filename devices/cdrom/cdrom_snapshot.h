/* The CD-ROM drive's save-state section. The drive part has grown through six layouts,
 * all still readable (4935, 23739, 23744, 23749, 23761 and 23770 bytes); only the last is
 * written. Timing values are stored relative to the current guest cycle, so a state loads
 * into any clock. A refused section changes nothing. */
#ifndef VDZ_DEVICES_CDROM_CDROM_SNAPSHOT_H
#define VDZ_DEVICES_CDROM_CDROM_SNAPSHOT_H

#include <stdint.h>

#include "gpu/pst_writer.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define CDROM_SNAPSHOT_BYTES 23770u

PSX_EXPORT uint32_t cdrom_snapshot_bytes(void);
/* The buffer holds cdrom_snapshot_bytes() bytes. */
PSX_EXPORT void cdrom_snapshot_write(uint8_t* buffer);
PSX_EXPORT int cdrom_snapshot_validate(const uint8_t* data, uint32_t length);
PSX_EXPORT int cdrom_snapshot_read(const uint8_t* data, uint32_t length);
/* The next-sector deadline from the read delay, and the lid closed, as a restore leaves
 * them. */
PSX_EXPORT void cdrom_resync_deadlines_after_restore(void);

PSX_END_DECLS

#endif
