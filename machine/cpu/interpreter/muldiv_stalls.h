/* Multiply/divide unit interlock: MULT and DIV results become readable after a latency;
 * MFHI/MFLO stall until then. */
#ifndef VDZ_MACHINE_CPU_MULDIV_STALLS_H
#define VDZ_MACHINE_CPU_MULDIV_STALLS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern const uint8_t PSX_MULT_TAB24[24];
PSX_EXPORT uint32_t psx_mult_latency_s(int32_t operand);
PSX_EXPORT uint32_t psx_mult_latency_u(uint32_t operand);
PSX_EXPORT void psx_muldiv_set(CPUState* ctx, uint32_t cycles);
PSX_EXPORT void psx_muldiv_stall(CPUState* ctx);

PSX_END_DECLS

#endif
