/* What the CD-ROM drive needs of the netplay interface (implemented in netplay/): whether
 * a CD bisect is running, which turns on the drive's command log. */
#ifndef VDZ_DEVICES_SEAMS_NETPLAY_H
#define VDZ_DEVICES_SEAMS_NETPLAY_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_netplay_cd_bisect_active(void);
/* A rollback resimulation is running (the bisect log marks its lines). */
PSX_EXPORT int psx_netplay_is_resimulating(void);

PSX_END_DECLS

#endif
