/* What the CD-ROM drive needs of the save states (implemented in savestate/): the disc
 * whose slot files a save belongs to. */
#ifndef VDZ_DEVICES_SEAMS_SAVESTATE_H
#define VDZ_DEVICES_SEAMS_SAVESTATE_H

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* The selected disc of a multi-disc roster, 0 for a single disc. */
PSX_EXPORT void savestate_set_disc_scope(int disc);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The disc's word to save states, through this table rather than the name so the devices
 * link without them; savestate/devices_seams.cpp fills it at start-up. Until then nothing
 * keeps the disc scope. */
struct DevicesSavestateSeams {
    PSX_SEAM(savestate_set_disc_scope);
};
extern DevicesSavestateSeams devices_savestate_seams;
} // namespace psx
#endif

#endif
