/* DMA controller: registers, device-service hooks and transfer state other parts read. */
#ifndef VDZ_MACHINE_DMA_DMA_H
#define VDZ_MACHINE_DMA_DMA_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Nonzero while a DMA transfer is moving words (bus side effects differ). */
PSX_EXPORT extern uint32_t g_dma_exec_depth;
PSX_EXPORT extern uint32_t g_dma_cur_ch;
PSX_EXPORT extern uint32_t g_dma_cur_madr;
PSX_EXPORT extern uint32_t g_dma_cur_bcr;
/* PC of the store that started the running transfer (0 when unknown). */
PSX_EXPORT extern uint32_t g_dma_initiator_pc;
/* Cycles DMA steals from the CPU's next read, and whether a read must wait for DMA. */
PSX_EXPORT extern uint32_t dma_cpu_read_penalty;
PSX_EXPORT extern uint32_t g_dma_cpu_read_wait;

PSX_EXPORT uint32_t dma_read(uint32_t addr);
PSX_EXPORT void dma_write(uint32_t addr, uint32_t value);
PSX_EXPORT void dma_write_masked(uint32_t addr, uint32_t value, uint32_t lanes);
PSX_EXPORT uint32_t dma_cycles_to_internal_event(void);
PSX_EXPORT void dma_advance(uint32_t cycles);

PSX_END_DECLS

#endif
