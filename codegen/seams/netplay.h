/* What compiled-code hosting needs of the netplay interface beyond the machine's seam
 * (implemented in netplay/). */
#ifndef VDZ_CODEGEN_SEAMS_NETPLAY_H
#define VDZ_CODEGEN_SEAMS_NETPLAY_H

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Nonzero while a rollback re-runs frames: no shard may load then. */
PSX_EXPORT int psx_netplay_is_resimulating(void);

PSX_END_DECLS

#endif
