// Hands the machine the device calls it makes through its seam table, as the program
// starts and again from each device's attach.
#include "devices/console_devices.h"
#include "machine/seams/devices.h"

void psx::devices_fill_machine_seams() {
    psx::MachineDevicesSeams& s = psx::machine_devices_seams;
    s.cdrom_cycles_to_irq = cdrom_cycles_to_irq;
    s.cdrom_load_in_progress = cdrom_load_in_progress;
    s.cdrom_notify_game_started = cdrom_notify_game_started;
    s.cdrom_debug_snapshot = cdrom_debug_snapshot;
    s.sio_cycles_to_irq = sio_cycles_to_irq;
    s.sio_tick = sio_tick;
    s.sio_get_seq = sio_get_seq;
    s.sio_card_protocol_active = sio_card_protocol_active;
    s.sio_card_handoff_on_imask = sio_card_handoff_on_imask;
    s.spu_ctrl_read = spu_ctrl_read;
    s.mdec_source_active = mdec_source_active;
    s.mdec_source_advance = mdec_source_advance;
    s.mdec_source_dma_read = mdec_source_dma_read;
    s.source_device_history_probe = source_device_history_probe;
}

namespace {
const bool filled = [] {
    psx::devices_fill_machine_seams();
    return true;
}();
} // namespace
