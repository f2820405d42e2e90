/* CD-ROM drive registers, DMA port and timing hooks. */
#ifndef VDZ_DEVICES_CDROM_CDROM_H
#define VDZ_DEVICES_CDROM_CDROM_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/devices.h"

PSX_BEGIN_DECLS

PSX_EXPORT void cdrom_advance(uint32_t cycles);
PSX_EXPORT uint32_t cdrom_read(uint32_t addr);
PSX_EXPORT void cdrom_write(uint32_t addr, uint32_t value);
PSX_EXPORT int cdrom_dma_ready(void);
PSX_EXPORT uint32_t cdrom_dma_read(void);
PSX_EXPORT uint32_t cdrom_dma_read_padded(void);
PSX_EXPORT uint32_t cdrom_dma_sector_word_count(void);
PSX_EXPORT int32_t cdrom_get_setloc_lba(void);
PSX_EXPORT int cdrom_load_in_progress(void);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Attaches the drive to the machine: its register window and its end of DMA channel 3. */
void cdrom_attach();

/* Test seam: while set, the empty drive's DMA port forwards to these. Never set by the product. */
struct CdromDmaPortHooks {
    int (*dma_ready)(void);
    uint32_t (*dma_read)(void);
    uint32_t (*sector_word_count)(void);
    int32_t (*setloc_lba)(void);
};
void cdrom_set_dma_port_hooks(const CdromDmaPortHooks* hooks);
} // namespace psx
#endif

#endif
