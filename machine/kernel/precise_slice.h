/* Precise slices: a compiled block that could overrun the next device deadline, or that
 * starts with an interrupt already deliverable, runs in the interpreter one instruction at
 * a time instead, so the interrupt lands on the exact instruction. */
#ifndef VDZ_MACHINE_KERNEL_PRECISE_SLICE_H
#define VDZ_MACHINE_KERNEL_PRECISE_SLICE_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

/* From PSX_PRECISE_SLICE (-1 until read). */
PSX_EXPORT extern int32_t g_psx_precise_slice;
/* Read by interrupt delivery. */
PSX_EXPORT extern int32_t g_psx_slice_irq_handoff;
PSX_EXPORT extern int32_t g_psx_slice_slot_take;
PSX_EXPORT extern uint64_t g_slice_fired;
/* The last slice gate: its block, whether an interrupt was deliverable at entry, and the
 * interrupt status, mask and SR seen there; the first instruction run and the committed
 * continuation of the last slice. */
PSX_EXPORT extern uint32_t g_slice_last_block;
PSX_EXPORT extern uint32_t g_slice_entry_deliverable;
PSX_EXPORT extern uint32_t g_slice_last_istat;
PSX_EXPORT extern uint32_t g_slice_last_imask;
PSX_EXPORT extern uint32_t g_slice_last_sr;
PSX_EXPORT extern uint32_t g_slice_last_first_pc;
PSX_EXPORT extern uint32_t g_slice_last_first_insn;
PSX_EXPORT extern uint32_t g_slice_last_committed;

PSX_EXPORT void psx_precise_slice_init_from_env(void);
/* At a compiled block's start: 0 to run it natively; 1 when it ran interpreted, with pc the
 * continuation the compiled code hands back to its dispatcher. */
PSX_EXPORT int psx_slice_block_impl(CPUState* ctx, uint32_t block_pc, uint32_t instruction_count, int force);
/* One precise slice from ctx->pc; leaves the exit PC in ctx->pc. */
PSX_EXPORT void psx_run_precise(CPUState* ctx);
PSX_EXPORT int precise_irq_deliverable(CPUState* ctx);
PSX_EXPORT int psx_precise_irq_before_public(CPUState* ctx, uint32_t pc);

/* Block estimates, in guest cycles (0xFFFFFFFF: too large to tell). */
typedef struct PsxBlockFacts {
    uint32_t loads;
    uint32_t latency;        /* GTE command latencies plus 37 per multiply or divide */
    uint32_t gte_value_read; /* an MFC2/CFC2 with rt != 0 */
} PsxBlockFacts;
PSX_EXPORT void source_cpu_block_facts(uint32_t pc, uint32_t n, PsxBlockFacts* out);
PSX_EXPORT uint32_t source_cpu_block_bound_facts(const CPUState* ctx, uint32_t pc, uint32_t n, uint32_t load_cost);
PSX_EXPORT uint32_t source_cpu_block_bound_ex(const CPUState* ctx, uint32_t pc, uint32_t n, uint32_t deadline,
                                              uint32_t load_cost);
PSX_EXPORT int source_cpu_block_gte_value_delay(uint32_t pc, uint32_t n);

/* Writes "<dir>/slice-diag.json", created new with mode 0600; 0 when nothing was written
 * (an existing file is never replaced). */
PSX_EXPORT int psx_slice_diag_write(const char* dir);

/* What the diagnostics keep of the last gate and the last exit. */
typedef struct PsxSliceProbe {
    uint32_t gate_pc, gate_deadline, gate_bound;
    uint64_t gate_cycle;
    uint32_t exit_pc, exit_reason, exit_iterations;
    uint8_t exit_dispatchable, exit_dirty, exit_in_text, exit_wanted;
    uint32_t irq_pc, irq_stat, irq_mask, irq_sr;
    uint32_t first_pc, first_word;
    uint64_t interpreted;
    uint64_t facts_uncached;
    uint64_t declines, first_decline_pc;
} PsxSliceProbe;
PSX_EXPORT void psx_slice_probe(PsxSliceProbe* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The cycle-timed GPU and the source DMA model, as the gate asks them; null members are
 * absent (their branch of the gate then uses the device events only). */
struct SliceSourceQueries {
    uint32_t (*gpu_cycles_to_event)();
    uint32_t (*gpu_cycles_to_slice_deadline)();
    int (*cpu_halted)();      // the CPU waits on a source DMA transfer
    int (*source_dma_busy)(); // a source DMA transfer is running
};
void precise_slice_attach_source(const SliceSourceQueries& q);
/* Forgets the settings, counters and probes (tests). */
void precise_slice_reset_for_tests();
} // namespace psx
#endif

#endif
