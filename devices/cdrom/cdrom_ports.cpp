#include "devices/cdrom/cdrom.h"

#include "machine/clock/clock_units.h"
#include "machine/dma/dma_ports.h"
#include "machine/memory/io_ports.h"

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

namespace {
// The four registers repeat through the window; halfwords are not decoded.
uint32_t register_read32(uint32_t p) { return cdrom_read(p & 0x1F801803u); }
uint32_t register_read8(uint32_t p) { return cdrom_read(p & 0x1F801803u) & 0xFFu; }
void register_write(uint32_t p, uint32_t value) { cdrom_write(p & 0x1F801803u, value); }

const psx::IoPort kWindow{"CD-ROM",        0x1F801800u,    0x1F80180Fu, register_read8, nullptr,
                          register_read32, register_write, nullptr,     register_write, nullptr};
const psx::DmaCdromPort kDmaPort{cdrom_dma_ready, cdrom_dma_read, cdrom_dma_sector_word_count, cdrom_get_setloc_lba};
uint32_t cycles_to_next_irq() { return cdrom_cycles_to_irq(0xFFFFFFFFu); }
} // namespace

void psx::cdrom_attach() {
    io_attach(kWindow);
    dma_attach_cdrom(&kDmaPort);
    clock_attach(ClockSlot::Cdrom, {cdrom_advance, cycles_to_next_irq, nullptr});
}
