/* The DMA controller's source-profile transfer model: under a comparison profile each
 * claimed channel is a row served at 128-cycle edges of guest time, spending a per-word
 * cost out of a credit of cycles; rows can halt the CPU and make its reads wait. Rows:
 * otc (6), upload and ll (2), cd (3), spu (4), mdec_in (0), mdec_out (1). Dormant unless
 * a model variable or the MDEC reference model selects it. */
#ifndef VDZ_MACHINE_DMA_DMA_SOURCE_MODEL_H
#define VDZ_MACHINE_DMA_DMA_SOURCE_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT int dma_source_transfer_active(void);
/* Bit n: a row of channel n runs. */
PSX_EXPORT uint32_t dma_source_transfer_active_mask(void);
PSX_EXPORT int dma_cpu_source_halted(void);
/* Which GPU and SPU rows run (each pointer may be null). */
PSX_EXPORT void dma_source_dma_live(int* upload_running, int* ll_running, int* spu_running);
/* The GPU model reached `cycle`: the rows are served at the edges up to it, then at the
 * cycle itself when it lies beyond every row's service; the exact forms skip the edges. */
PSX_EXPORT void dma_source_gpu_service_at(uint64_t cycle);
PSX_EXPORT void dma_source_gpu_service_at_exact(uint64_t cycle);
PSX_EXPORT void dma_source_mdec_service_at_exact(uint64_t cycle);
/* The CPU read wait as published; a CPU step boundary publishes the live one and passes x on. */
PSX_EXPORT uint32_t dma_cpu_read_wait_published(void);
PSX_EXPORT uint32_t dma_cpu_read_wait_boundary(uint32_t x);

/* Model flags: bits 0-1 the GPU model (1 upload, 2 bounded linked list, 3 bounded quad),
 * bit 2 CD, bit 3 OTC, bit 4 SPU, bit 5 the source GPU runtime active. */
PSX_EXPORT uint32_t dsm_flags(void);
/* The model runs in this session: the container then carries its wire form (section 30). */
PSX_EXPORT int dma_src_active(void);
/* Size of the wire form: 296 bytes (seven rows, the two waits, the MDEC model clock). */
PSX_EXPORT size_t dma_src_wire_bytes(void);
PSX_EXPORT void dma_src_wire_write(uint8_t* buf);
PSX_EXPORT int dma_src_wire_read(const uint8_t* buf, size_t size);
/* Flips bit 0 of one field ("row.field", "wait.live", "wait.published", "mdec.clock"):
 * 1 when the name is known. */
PSX_EXPORT int dma_src_perturb(const char* name);

PSX_END_DECLS

#endif
