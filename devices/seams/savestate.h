/* What the CD-ROM drive needs of the save states (implemented in savestate/): the disc
 * whose slot files a save belongs to. */
#ifndef VDZ_DEVICES_SEAMS_SAVESTATE_H
#define VDZ_DEVICES_SEAMS_SAVESTATE_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The selected disc of a multi-disc roster, 0 for a single disc. */
PSX_EXPORT void savestate_set_disc_scope(int disc);

PSX_END_DECLS

#endif
