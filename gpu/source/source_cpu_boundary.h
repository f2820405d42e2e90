/* The CPU step-boundary callback the cycle-timed GPU model installs: it runs the machine's
 * interrupt hand-off and boundary work around each guest instruction or compiled block, and
 * retires the BLTZ latch compiled code set for that boundary. */
#ifndef VDZ_GPU_SOURCE_CPU_BOUNDARY_H
#define VDZ_GPU_SOURCE_CPU_BOUNDARY_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void cpu_boundary(CPUState* ctx, uint32_t pc, uint64_t cycle);

PSX_END_DECLS

#endif
