/* What the cycle-timed GPU model asks of the DMA controller's reference transfer model.
 * Its stand-in (dma_source_model_standin.cpp): no transfer is ever active, the CPU is never
 * halted by it, and a GPU service point gives the channel nothing to do. */
#ifndef VDZ_MACHINE_DMA_DMA_SOURCE_MODEL_H
#define VDZ_MACHINE_DMA_DMA_SOURCE_MODEL_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int dma_source_transfer_active(void);
PSX_EXPORT int dma_cpu_source_halted(void);
/* The GPU model reached `cycle`: the channel may feed it words up to then. */
PSX_EXPORT void dma_source_gpu_service_at(uint64_t cycle);

PSX_END_DECLS

#endif
