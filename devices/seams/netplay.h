/* What the CD-ROM drive needs of the netplay interface (implemented in netplay/): whether
 * a CD bisect is running, which turns on the drive's command log. */
#ifndef VDZ_DEVICES_SEAMS_NETPLAY_H
#define VDZ_DEVICES_SEAMS_NETPLAY_H

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_netplay_cd_bisect_active(void);
/* A rollback resimulation is running (the bisect log marks its lines). */
PSX_EXPORT int psx_netplay_is_resimulating(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The CD-ROM's question to netplay, through this table rather than the name so the devices
 * link without netplay; netplay/devices_seams.cpp fills it at start-up. Until then no
 * bisect runs. */
struct DevicesNetplaySeams {
    PSX_SEAM(psx_netplay_cd_bisect_active);
};
extern DevicesNetplaySeams devices_netplay_seams;
} // namespace psx
#endif

#endif
