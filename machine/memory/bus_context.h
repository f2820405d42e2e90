/* Who is using the bus, as far as the bus and the modules under the CPU need to know: the
 * DMA transfer moving words, whether guest code runs inside an interrupt handler, and
 * whether the game has started. The DMA controller, the interrupt check and the
 * function-entry trace set them; the bus records and filters by them. */
#ifndef VDZ_MACHINE_MEMORY_BUS_CONTEXT_H
#define VDZ_MACHINE_MEMORY_BUS_CONTEXT_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Nonzero while a DMA transfer is moving words (bus side effects differ). */
PSX_EXPORT extern uint32_t g_dma_exec_depth;
/* Channel moving words now; 0xFFFFFFFF (-1) when none. */
PSX_EXPORT extern uint32_t g_dma_cur_ch;
PSX_EXPORT extern uint32_t g_dma_cur_madr;
PSX_EXPORT extern uint32_t g_dma_cur_bcr;
/* PC of the store that started the running transfer (0 when unknown). */
PSX_EXPORT extern uint32_t g_dma_initiator_pc;

/* Nonzero while guest code runs inside an interrupt handler the interrupt check entered. */
PSX_EXPORT int psx_get_in_exception(void);
PSX_EXPORT int32_t psx_exception_nest_depth(void);

/* The game-start latch: set once the game's entry point is first dispatched. */
PSX_EXPORT int fntrace_is_game_started(void);
PSX_EXPORT void fntrace_restore_game_started(int flag);

PSX_END_DECLS

#ifdef __cplusplus
#include "machine/core/sampled_word.h"

namespace psx {
/* The interrupt check's handler nesting: in a handler, and how deep. */
struct GuestExceptionState {
    SampledWord<bool> in_exception; // sampled by the phase sampler's thread
    int32_t nest_depth;
};
/* Written by the interrupt check (and tests that enter a handler state directly). */
extern GuestExceptionState g_guest_exception;
/* Enters or leaves the in-exception state around a handler (delivery and tests). */
void interrupts_set_exception_state(bool in_exception, int32_t nest_depth);
} // namespace psx
#endif

#endif
