/* Cycle-timed guest loads: what a load costs the console's processor, including the
 * stall of an instruction that uses a register a load has not delivered yet. */
#ifndef VDZ_MACHINE_CPU_TIMED_LOADS_H
#define VDZ_MACHINE_CPU_TIMED_LOADS_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* -1 until "PSX_LOAD_DELAY" is read. */
PSX_EXPORT extern int g_psx_load_delay;

PSX_EXPORT int psx_load_delay_enabled(void);
/* One instruction's base cycle: absorbed by a load credit, else charged. */
PSX_EXPORT void psx_cyc_base(CPUState* ctx);
/* The charge of one instruction cycle without the credit test. */
PSX_EXPORT void psx_cyc_base_charge(void);
PSX_EXPORT void psx_cyc_charge(uint32_t n);
PSX_EXPORT void psx_cpu_charge(uint32_t n);
PSX_EXPORT uint32_t psx_cyc_readmem(CPUState* ctx, uint32_t phys, uint32_t width, uint32_t tail, uint32_t rt,
                                    uint32_t split);
PSX_EXPORT uint32_t t172_memory_before(CPUState* ctx, uint32_t addr, uint32_t width, uint32_t rt, uint32_t mask,
                                       uint32_t lwc, uint32_t split);
PSX_EXPORT uint32_t source_bus_load(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask, uint32_t width,
                                    int timing_only, int lwc);
PSX_EXPORT uint32_t psx_cyc_load_word_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
PSX_EXPORT uint32_t psx_cyc_load_half_slow(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
PSX_EXPORT uint32_t psx_cyc_load_byte(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
PSX_EXPORT uint32_t psx_cyc_lwc2_read(CPUState* ctx, uint32_t addr);
PSX_EXPORT uint32_t psx_cyc_load_word_timing_only(CPUState* ctx, uint32_t addr, uint32_t rt, uint32_t mask);
/* Timing of a RAM load taken on the direct path (the value is read by the caller). */
PSX_EXPORT void psx_cyc_ram_load_timing(CPUState* ctx, uint32_t rt, uint32_t mask);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Forgets the cached switches so the next use reads the environment again (tests). */
void timed_loads_reread_switches_for_tests();

/* A RAM load's own credit steps, after its base cycle and the registers it reads lost their
 * credit: the previous load's credit committed against this load's target and then spent,
 * this load's credit and target set. Returns the access cycles to charge. */
inline uint32_t ram_load_credit_steps(CPUState* ctx, uint32_t rt) {
    const uint32_t t = ctx->ld_timing_target, index = t == rt ? 0 : t;
    ctx->ld_credit[index] = (uint8_t)ctx->ld_timing_credit;
    ctx->ld_last_target = (uint8_t)index;
    ctx->ld_credit_sel |= (uint8_t)(index & 31);
    ctx->ld_credit[ctx->ld_credit_sel] = 0;
    ctx->ld_credit_sel = 0;
    ctx->ld_timing_credit = 5;
    ctx->ld_timing_target = (uint8_t)rt;
    return 5 + ((ctx->ld_last_target >> 4) & 2);
}
} // namespace psx
#endif

#endif
