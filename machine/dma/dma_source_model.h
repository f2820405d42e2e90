/* What the cycle-timed GPU model and the machine-state container ask of the DMA
 * controller's reference transfer model. Its stand-in (dma_source_model_standin.cpp): the
 * model is never active, no transfer is, the CPU is never halted by it, a GPU service point
 * gives the channel nothing to do, and its state section is empty and never accepted. */
#ifndef VDZ_MACHINE_DMA_DMA_SOURCE_MODEL_H
#define VDZ_MACHINE_DMA_DMA_SOURCE_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int dma_source_transfer_active(void);
PSX_EXPORT int dma_cpu_source_halted(void);
/* The GPU model reached `cycle`: the channel may feed it words up to then. */
PSX_EXPORT void dma_source_gpu_service_at(uint64_t cycle);

/* The model runs in this session: the container then carries its wire form (section 30). */
PSX_EXPORT int dma_src_active(void);
/* Size of the wire form (at most 512 bytes). */
PSX_EXPORT size_t dma_src_wire_bytes(void);
PSX_EXPORT void dma_src_wire_write(uint8_t* buf);
PSX_EXPORT int dma_src_wire_read(const uint8_t* buf, size_t size);

PSX_END_DECLS

#endif
