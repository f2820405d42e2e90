#include "devices/cdrom/cdrom.h"

// An empty drive until the drive model is built: no data, no events.
extern "C" {
uint32_t cdrom_read(uint32_t) { return 0; }
void cdrom_write(uint32_t, uint32_t) {}
void cdrom_advance(uint32_t) {}
uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
int cdrom_dma_ready(void) { return 0; }
uint32_t cdrom_dma_read(void) { return 0; }
uint32_t cdrom_dma_read_padded(void) { return 0; }
uint32_t cdrom_dma_sector_word_count(void) { return 512; }
int32_t cdrom_get_setloc_lba(void) { return -1; }
int cdrom_load_in_progress(void) { return 0; }
void cdrom_notify_game_started(void) {}
}
