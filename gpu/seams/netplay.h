/* What the GPU needs of the netplay interface beyond the machine's seam (implemented in
 * netplay/). */
#ifndef VDZ_GPU_SEAMS_NETPLAY_H
#define VDZ_GPU_SEAMS_NETPLAY_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"
#include "machine/seams/netplay.h"

PSX_BEGIN_DECLS

/* The rollback's sticky block address (0 when none). */
PSX_EXPORT uint32_t psx_netplay_rb_sticky_bb_pc(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The GPU's call into the rollback, through this table rather than the name so the GPU
 * links without netplay; netplay/gpu_seams.cpp fills it at start-up. Until then there is no
 * sticky block. */
struct GpuNetplaySeams {
    PSX_SEAM(psx_netplay_rb_sticky_bb_pc);
};
extern GpuNetplaySeams gpu_netplay_seams;
} // namespace psx
#endif

#endif
