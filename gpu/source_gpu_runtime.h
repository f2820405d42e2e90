/* The cycle-timed GPU model's side of the GPU ports, and the timed GP0 queue. Neither is
 * modelled yet: the model reports itself off and the queue has nothing to pace, so every
 * GP0 word goes straight to the accumulator. */
#ifndef VDZ_GPU_SOURCE_GPU_RUNTIME_H
#define VDZ_GPU_SOURCE_GPU_RUNTIME_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

/* The cycle-timed model (source_gpu_runtime_active is declared with the machine's seam). */
PSX_EXPORT void source_gpu_runtime_gp0(uint32_t word);
PSX_EXPORT void source_gpu_runtime_gp1(uint32_t word);
/* GPUSTAT bits 25-28 while the model runs. */
PSX_EXPORT uint32_t source_gpu_runtime_status_bits(void);
/* One GPUREAD word was taken. */
PSX_EXPORT void source_gpu_runtime_read(void);
/* Linked-list readiness of the model; -2 when it has no opinion. */
PSX_EXPORT int source_gpu_runtime_ready(void);
PSX_EXPORT void source_gpu_runtime_advance(void);
PSX_EXPORT uint32_t source_gpu_runtime_cycles_to_event(void);

/* The timed GP0 queue. */
PSX_EXPORT void gpu_queue_service(void);
PSX_EXPORT uint32_t gpu_queue_cycles_to_event(void);
PSX_EXPORT int gpu_queue_has_space(void);
/* Linked-list readiness for the DMA source models: 1 ready, 0 wait, -1 refused. */
PSX_EXPORT int gpu_dma_source_ll_ready(void);

PSX_END_DECLS

#endif
