/* Sound processor registers and DMA port. */
#ifndef VDZ_DEVICES_SPU_SPU_H
#define VDZ_DEVICES_SPU_SPU_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t spu_read(uint32_t addr);
PSX_EXPORT void spu_write(uint32_t addr, uint32_t value);
PSX_EXPORT void spu_dma_write(uint32_t word);
PSX_EXPORT uint32_t spu_dma_read(void);
PSX_EXPORT void audio_trace_event(uint32_t kind, int32_t value, uint32_t address);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the SPU to the machine: its register window and its end of DMA channel 4. */
void spu_attach();

/* Test seam: while set, the idle SPU DMA port forwards to these. Never set by the product. */
struct SpuDmaPortHooks {
    void (*dma_write)(uint32_t word);
    uint32_t (*dma_read)(void);
};
void spu_set_dma_port_hooks(const SpuDmaPortHooks* hooks);
} // namespace psx
#endif

#endif
