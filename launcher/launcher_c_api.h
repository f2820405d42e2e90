/* The launcher's C interface: the game-info record the host fills before the launcher
 * window opens, its disc records, and the relaunch path it keeps after a build. The
 * records and the relaunch path are declared in codegen's seam, which the setup host
 * fills and reads; the launcher implements the functions. */
#ifndef VDZ_LAUNCHER_LAUNCHER_C_API_H
#define VDZ_LAUNCHER_LAUNCHER_C_API_H

#include "codegen/seams/launcher.h"

#endif
