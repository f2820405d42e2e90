/* What the GPU needs of the netplay interface beyond the machine's seam (implemented in
 * netplay/). */
#ifndef VDZ_GPU_SEAMS_NETPLAY_H
#define VDZ_GPU_SEAMS_NETPLAY_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/netplay.h"

PSX_BEGIN_DECLS

/* The rollback's sticky block address (0 when none). */
PSX_EXPORT uint32_t psx_netplay_rb_sticky_bb_pc(void);

PSX_END_DECLS

#endif
