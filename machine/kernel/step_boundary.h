/* The work at a CPU step boundary while the cycle-timed GPU model owns the boundary
 * callback: the model's frame returns with their comparison captures (through the
 * savestate seam), the declared terminal return, the DMA controller's published read wait
 * and device-history points, the cycle window capture, and the CPU held one cycle at a time
 * while DMA owns the bus. The interrupt hand-off around it is in slice_irq_handoff.h. */
#ifndef VDZ_MACHINE_KERNEL_STEP_BOUNDARY_H
#define VDZ_MACHINE_KERNEL_STEP_BOUNDARY_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/kernel/slice_irq_handoff.h"

PSX_BEGIN_DECLS

/* Counters of the end-of-run survey, kept by the boundary. */
typedef struct PsxESurveyCounters {
    uint64_t boundaries;
    uint64_t queue_nonzero;
    uint64_t words_nonzero;
    uint64_t words_total;
    uint64_t budget_nonzero;
    uint64_t dma_upload_live;
    uint64_t dma_ll_live;
    uint64_t dma_spu_live;
    uint64_t irq_slot_live;
    uint64_t defer_switch_live;
    uint64_t sio_pad_ack_live;
    uint64_t sio_memcard_live;
} PsxESurveyCounters;
PSX_EXPORT extern PsxESurveyCounters g_e_survey;

PSX_EXPORT void cpu_boundary_inner(CPUState* ctx, uint32_t pc, uint64_t cycle);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
// Forgets the device-history point and the last return it was told.
void step_boundary_reset_for_tests();
} // namespace psx
#endif

#endif
