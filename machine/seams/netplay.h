/* What the machine needs of the netplay interface (implemented in netplay/). The machine
 * core (machine/, gpu/, devices/) calls it through psx::netplay_seams, which
 * netplay/machine_seams.cpp fills at start-up; the exported names stay for plugins. */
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

#ifdef __cplusplus
namespace psx {
/* Until netplay/ fills it, no session runs: not active, no snapshot poll, no recovery. */
struct NetplaySeams {
    int (*active)(void);
    void (*poll_snap)(CPUState* ctx, uint32_t resume_pc);
    int (*rb_recover_null_pc)(CPUState* ctx, uint32_t* out_pc);
};
extern NetplaySeams netplay_seams;
} // namespace psx
#endif

#endif
