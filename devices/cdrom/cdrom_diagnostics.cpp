// The drive's recorders are not built yet: these calls record nothing. The getters and
// the snapshot the machine's DMA diagnostics read answer from the drive itself.
#include "devices/cdrom/cdrom_diagnostics.h"

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/seams/netplay.h"
#include "machine/core/host_time.h"
#include "machine/seams/frontend.h"

namespace psx::cdrom {
namespace {

// Read bursts: runs of sector reads at most 30 host frames apart.
constexpr int kBurstSlots = 128;
constexpr uint64_t kBurstGapFrames = 30;
struct Burst {
    int32_t first_frame = 0, last_frame = 0;
    uint64_t start_ms = 0, last_ms = 0;
    int32_t sectors = 0, rate = 0, divisor = 0;
};
struct Bursts {
    Burst ring[kBurstSlots];
    uint32_t total = 0;
} s_bursts;

bool newest_burst_recent() {
    if (!s_bursts.total) return false;
    const Burst& b = s_bursts.ring[(s_bursts.total - 1) % kBurstSlots];
    return s_frame_count - (uint64_t)(uint32_t)b.last_frame <= kBurstGapFrames;
}

} // namespace

void note_read_burst(int32_t) {
    const int32_t frame = (int32_t)s_frame_count;
    const uint64_t ms = psx_host_mono_ms();
    if (!newest_burst_recent()) {
        Burst& b = s_bursts.ring[s_bursts.total % kBurstSlots];
        b = Burst{frame, frame, ms, ms, 0, 0, 0};
        ++s_bursts.total;
    }
    Burst& b = s_bursts.ring[(s_bursts.total - 1) % kBurstSlots];
    b.last_frame = frame;
    b.last_ms = ms;
    ++b.sectors;
    b.rate = g_drive.speed.instant_rate;
    b.divisor = g_drive.speed.divisor;
}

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
int cdrom_load_in_progress(void) {
    if (g_drive.xa.active) return 0;
    return g_drive.read.reading || newest_burst_recent();
}

int32_t cdrom_get_delivered_lba(void) { return g_drive.delivered_lba; }
uint64_t cdrom_get_dataready_fires(void) { return g_drive.counters.data_ready; }
int cdrom_xa_stream_active(void) { return g_drive.xa.active ? 1 : 0; }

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

psx::CdromStreamCounters psx::cdrom_stream_counters() {
    const Counters& c = g_drive.counters;
    return {c.lost_sectors, c.fifo_misses, c.overwritten_unread, c.held_cycles, c.cdda_sectors, c.xa_sectors};
}
