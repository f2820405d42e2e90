/* GTE interlock: a command's result becomes readable after its latency; a GTE register
 * read or the next command stalls until then. */
#ifndef VDZ_MACHINE_GTE_GTE_STALLS_H
#define VDZ_MACHINE_GTE_GTE_STALLS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t psx_gte_cmd_latency(uint32_t command);
PSX_EXPORT void psx_gte_set(CPUState* ctx, uint32_t cycles);
PSX_EXPORT void psx_gte_read(CPUState* ctx, uint32_t target_reg);
PSX_EXPORT void psx_gte_stall(CPUState* ctx);

PSX_END_DECLS

#endif
