/* Where save states live: the configured root and the BIOS's folder under it ("" while
 * unconfigured or when start-up gave no root). */
#ifndef VDZ_SAVESTATE_SAVESTATE_PATHS_H
#define VDZ_SAVESTATE_SAVESTATE_PATHS_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT const char* savestate_root_dir(void);
PSX_EXPORT const char* savestate_dir(void);

PSX_END_DECLS

#endif
