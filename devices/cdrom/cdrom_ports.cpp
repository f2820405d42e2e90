#include "devices/cdrom/cdrom.h"

// An empty drive until the drive model is built: no data, no events.
namespace {
const psx::CdromDmaPortHooks* s_dma_hooks = nullptr;
}
void psx::cdrom_set_dma_port_hooks(const CdromDmaPortHooks* hooks) { s_dma_hooks = hooks; }

extern "C" {
uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_advance(uint32_t) {}
uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
int cdrom_dma_ready(void) { return s_dma_hooks && s_dma_hooks->dma_ready ? s_dma_hooks->dma_ready() : 0; }
uint32_t cdrom_dma_read(void) { return s_dma_hooks && s_dma_hooks->dma_read ? s_dma_hooks->dma_read() : 0; }
uint32_t cdrom_dma_read_padded(void) { return 0; }
uint32_t cdrom_dma_sector_word_count(void) {
    return s_dma_hooks && s_dma_hooks->sector_word_count ? s_dma_hooks->sector_word_count() : 512;
}
int32_t cdrom_get_setloc_lba(void) { return s_dma_hooks && s_dma_hooks->setloc_lba ? s_dma_hooks->setloc_lba() : -1; }
int cdrom_load_in_progress(void) { return 0; }
void cdrom_notify_game_started(void) {}
void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (out) *out = CdromDebugSnapshot{-1, 0, 0, 0, 0, 0};
}
}
