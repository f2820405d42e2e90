/* The GPU core's timed GP0 FIFO: up to 16 GP0 words wait here and reach the accumulator
 * only as fast as a budget of guest time allows (two units per cycle, at most 256), each
 * completed command costing units by its kind and size. GPUSTAT bits 25-28, the linked-list
 * pacing and the device service follow it. On when PSX_GPU_DMA_MODEL names a timed model
 * and the cycle-timed model is off. */
#ifndef VDZ_GPU_SOURCE_TIMED_FIFO_H
#define VDZ_GPU_SOURCE_TIMED_FIFO_H

#include <stdint.h>

#include "gpu/pst_writer.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define GPU_FIFO_BLOCK_BYTES 236u
#define GPU_FIFO_BLOCK_MAGIC 0x31515347u /* "GSQ1" */

/* Catch-up and consume; the device service's step. */
PSX_EXPORT void gpu_queue_service(void);
/* Cycles until the FIFO can make progress; 0xFFFFFFFF when it has nothing to do. */
PSX_EXPORT uint32_t gpu_queue_cycles_to_event(void);
PSX_EXPORT int gpu_queue_has_space(void);
/* Feeds queued words to the accumulator while the budget is not negative. */
PSX_EXPORT void gpu_queue_consume(void);
/* Linked-list readiness for the DMA source models: 1 ready, 0 wait, -1 refused. */
PSX_EXPORT int gpu_dma_source_ll_ready(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::gpu {

// Words go through the FIFO: it is enabled and the cycle-timed model is off.
bool timed_fifo_in_use();
// The FIFO clear of start-up, resets and GP1(00h)/(01h).
void timed_fifo_clear();
// A GP0 word while the FIFO is in use.
void timed_fifo_push(uint32_t word);
// GPUSTAT with bits 25-28 worked out from the FIFO.
uint32_t timed_fifo_status(uint32_t status);
// Whether the linked-list walk may send the next packet.
int timed_fifo_walk_ready();

// The "GSQ1" block of the GPU state section (present while the FIFO is enabled).
int timed_fifo_block_write(PstWriter* w);
// 1 when the block may be loaded; loads it when `apply` is set.
int timed_fifo_block_read(const uint8_t* data, int apply);

// Test seam: selects timed model 1-3 as a valid PSX_GPU_DMA_MODEL would (0 off) and clears
// the FIFO.
void timed_fifo_select_for_tests(uint32_t model);

} // namespace psx::gpu
#endif

#endif
