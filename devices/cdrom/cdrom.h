/* CD-ROM drive registers, DMA port and timing hooks. */
#ifndef VDZ_DEVICES_CDROM_CDROM_H
#define VDZ_DEVICES_CDROM_CDROM_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t cdrom_read(uint32_t addr);
PSX_EXPORT void cdrom_write(uint32_t addr, uint32_t value);
PSX_EXPORT void cdrom_advance(uint32_t cycles);
PSX_EXPORT uint32_t cdrom_cycles_to_irq(uint32_t irq_mask);
PSX_EXPORT int cdrom_dma_ready(void);
PSX_EXPORT uint32_t cdrom_dma_read(void);
PSX_EXPORT uint32_t cdrom_dma_read_padded(void);
PSX_EXPORT uint32_t cdrom_dma_sector_word_count(void);
PSX_EXPORT int32_t cdrom_get_setloc_lba(void);
PSX_EXPORT int cdrom_load_in_progress(void);
PSX_EXPORT void cdrom_notify_game_started(void);

PSX_END_DECLS

#endif
