/* DMA controller: seven channels with DPCR and DICR, the device-service hooks, the
 * execution context the bus reads, the save section and the diagnostics getters. */
#ifndef VDZ_MACHINE_DMA_DMA_H
#define VDZ_MACHINE_DMA_DMA_H

#include <stdint.h>

#include "machine/dma/dma_diagnostics.h"
#include "machine/dma/dma_gpu_walker.h"
#include "machine/exported.h"
#include "machine/memory/bus_context.h"

PSX_BEGIN_DECLS

/* Cycles DMA steals from the CPU's next read, and whether a read must wait for DMA. */
PSX_EXPORT extern uint32_t dma_cpu_read_penalty;
PSX_EXPORT extern uint32_t g_dma_cpu_read_wait;

PSX_EXPORT void dma_init(void);
PSX_EXPORT uint32_t dma_read(uint32_t addr);
PSX_EXPORT void dma_write(uint32_t addr, uint32_t value);
PSX_EXPORT void dma_write_masked(uint32_t addr, uint32_t value, uint32_t lanes);

/* Device service: time passing and the distance to the next event (0xFFFFFFFF: none). */
PSX_EXPORT void dma_advance(uint32_t cycles);
PSX_EXPORT uint32_t dma_cycles_to_internal_event(void);
PSX_EXPORT uint32_t dma_cycles_to_irq(uint32_t i_mask);
PSX_EXPORT uint32_t dma_cycles_to_deliverable_irq(uint32_t i_mask);

PSX_EXPORT uint32_t dma_get_dpcr(void);
PSX_EXPORT uint32_t dma_get_dicr(void);
PSX_EXPORT uint32_t dma_channels_busy_mask(void);
PSX_EXPORT int dma_gpu_linked_list_active(void);
PSX_EXPORT int dma_cdrom_transfer_active(void);

/* A host-side CD load into RAM done the way channel 3 would; no register changes. */
PSX_EXPORT int dma_host_cdrom_write(uint32_t address, const void* data, uint32_t length, int32_t lba);

/* Save section. */
PSX_EXPORT uint32_t dma_snapshot_bytes(void);
PSX_EXPORT void dma_snapshot_write(uint8_t* buffer);
PSX_EXPORT int dma_snapshot_validate(const uint8_t* buffer, uint32_t size);
PSX_EXPORT int dma_snapshot_read(const uint8_t* buffer, uint32_t size);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Test seam: the model selection that decides the section size and a few register rules
 * (normally read once by dma_init). */
void dma_select_models_for_tests(bool mdec_reference, bool source_profile);
/* The same with the source-profile model flags named (dsm_flags, bits 0-4). */
void dma_select_source_models_for_tests(bool mdec_reference, uint32_t source_flags);
} // namespace psx
#endif

#endif
