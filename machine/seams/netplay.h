/* What the machine needs of the netplay interface (implemented in netplay/). */
#ifndef VDZ_MACHINE_SEAMS_NETPLAY_H
#define VDZ_MACHINE_SEAMS_NETPLAY_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int psx_netplay_active(void);
PSX_EXPORT void psx_netplay_poll_snap(CPUState* ctx, uint32_t resume_pc);
PSX_EXPORT int psx_netplay_rb_recover_null_pc(CPUState* ctx, uint32_t* out_pc);

PSX_END_DECLS

#endif
