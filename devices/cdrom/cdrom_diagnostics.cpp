// The drive's recorders are not built yet: these calls record nothing. The getters and
// the snapshot the machine's DMA diagnostics read answer from the drive itself.
#include "devices/cdrom/cdrom_diagnostics.h"

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/seams/netplay.h"

namespace psx::cdrom {

void trace(char, uint32_t, uint32_t) {}
void record_command(char, uint8_t) {}
void bisect_log(const char*, uint8_t) {
    if (!psx_netplay_cd_bisect_active()) return;
    // The log line comes with the recorders.
}
void silent_read_open() {}
void silent_read_close() {}
void play_record_clear() {}
void warm_route_on_setloc(int32_t) {}
void warm_routes_reset() {}
void histories_reset() {}
void timing_mark_exposed(uint64_t) {}

} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

int32_t cdrom_get_setloc_lba(void) { return g_drive.setloc_lba; }
uint64_t cdrom_get_stream_generation(void) { return g_drive.stream_generation; }
// The burst history that also counts recent reads comes with the recorders.
int cdrom_load_in_progress(void) { return g_drive.read.reading && !g_drive.xa.active; }

void cdrom_debug_snapshot(CdromDebugSnapshot* out) {
    if (!out) return;
    const Drive& d = g_drive;
    *out = CdromDebugSnapshot{};
    out->delivered_lba = d.delivered_lba;
    out->sector_size = d.ring.slots[d.ring.read].count;
    out->fifo_len = d.fifo.count;
    out->fifo_pos = d.fifo.pos;
    out->mode = d.mode;
    out->data_pending = d.data_ready.pending ? 1 : 0;
}

} // extern "C"
