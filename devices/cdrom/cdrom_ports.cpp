// The drive's attachment to the machine: its register window, its end of DMA channel 3
// and its clock unit.
#include "devices/cdrom/cdrom.h"

#include "devices/console_devices.h"
#include "machine/clock/clock_units.h"
#include "machine/dma/dma_ports.h"
#include "machine/memory/io_ports.h"

namespace {

// Only the pointer is kept, so the hook table must outlive its use here. Null means the drive
// answers for itself.
const psx::CdromDmaPortHooks* s_dma_hooks = nullptr;

// The four registers repeat through the window; halfwords are not decoded.
uint32_t register_read32(uint32_t p) { return cdrom_read(p & 0x1F801803u); }
// The mask keeps address bits 0 and 1 and drops bits 2 and 3: 0x1F801806 becomes 0x1F801802, the
// third register.
uint32_t register_read8(uint32_t p) { return cdrom_read(p & 0x1F801803u) & 0xFFu; }
void register_write(uint32_t p, uint32_t value) { cdrom_write(p & 0x1F801803u, value); }
bool read_keeps_events(uint32_t p) { return cdrom_read_keeps_events(p & 0x1F801803u) != 0; }
bool write_keeps_events(uint32_t p) { return cdrom_write_keeps_events(p & 0x1F801803u) != 0; }

// The table and its entry are tested at each call, so a table may fill in only some hooks, and one
// set after cdrom_attach() takes effect at the next access.
int dma_ready() { return s_dma_hooks && s_dma_hooks->dma_ready ? s_dma_hooks->dma_ready() : cdrom_dma_ready(); }
uint32_t dma_read() { return s_dma_hooks && s_dma_hooks->dma_read ? s_dma_hooks->dma_read() : cdrom_dma_read(); }
uint32_t sector_word_count() {
    return s_dma_hooks && s_dma_hooks->sector_word_count ? s_dma_hooks->sector_word_count()
                                                         : cdrom_dma_sector_word_count();
}
int32_t setloc_lba() {
    return s_dma_hooks && s_dma_hooks->setloc_lba ? s_dma_hooks->setloc_lba() : cdrom_get_setloc_lba();
}

// One write function serves both byte and word writes and passes the value on unmasked.
const psx::IoPort kWindow{"CD-ROM",        0x1F801800u,    0x1F80180Fu, register_read8,         nullptr,
                          register_read32, register_write, nullptr,     register_write, nullptr, read_keeps_events,
                          write_keeps_events};
const psx::DmaCdromPort kDmaPort{dma_ready, dma_read, sector_word_count, setloc_lba};

// The device service asks with every line enabled.
uint32_t cycles_to_event() { return cdrom_cycles_to_irq(0xFFFFFFFFu); }

} // namespace

// Passing null returns channel 3 to the drive's own functions.
void psx::cdrom_set_dma_port_hooks(const CdromDmaPortHooks* hooks) { s_dma_hooks = hooks; }

void psx::cdrom_attach() {
    devices_fill_machine_seams();
    io_attach(kWindow);
    dma_attach_cdrom(&kDmaPort);
    // The clock unit gets the step and the distance to the next event; its third entry stays
    // empty.
    clock_attach(ClockSlot::Cdrom, {cdrom_advance, cycles_to_event, nullptr});
}
