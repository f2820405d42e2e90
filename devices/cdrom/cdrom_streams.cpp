// The read stream: its start and stop, the checks a read makes before it starts, the
// sector step of the device event and the delivery of a sector that had to wait.
#include <algorithm>
#include <climits>

#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_timing.h"
#include "machine/dma/dma.h"
#include "machine/seams/debug.h"

namespace psx::cdrom {
namespace {

Drive& d = g_drive;

bool same_position(const Msf& a, const Msf& b) {
    return a.minute == b.minute && a.second == b.second && a.frame == b.frame;
}

} // namespace

void start_read_stream(uint8_t command) {
    const int32_t seek = implicit_read_seek_cycles();
    d.header.state = kHeaderNone;
    silent_read_open();
    d.read.sectors_delivered = false;
    stop_cdda_playback();
    clear_sector_buffer();
    d.data_ready = DataReadyRecord{};
    if (d.mode & kModeXaAdpcm) {
        reset_xa_stream();
        reset_cd_audio_input();
    }
    if (d.setloc_pending) {
        d.position = d.setloc;
        d.setloc_pending = false;
    }
    d.read.command = command;
    const int64_t natural = 2 * (int64_t)natural_sector_cycles();
    int64_t delay = (d.xa.active || (d.mode & (kModeXaFilter | kModeXaAdpcm))) ? natural : speed_scaled(natural);
    delay += seek;
    if (delay > 2147483647) delay = 2147483647;
    d.read.deadline = now() + (uint64_t)delay;
    d.read.reading = true;
    d.read.delay = (int32_t)delay;
    d.read.hold = 0;
    d.paused = false;
    d.status = (uint8_t)((d.status & 0x1F) | (seek ? kStatSeeking : kStatReading) | kStatMotor);
    event_ring_record_aux(9, 18, (uint32_t)delay);
}

void stop_read_stream() {
    silent_read_close();
    d.data_ready = DataReadyRecord{};
}

bool read_continues_current_stream() {
    if (!d.read.reading) return false;
    if (d.setloc_pending && !same_position(d.position, d.setloc)) return false;
    d.setloc_pending = false;
    push_response(d.status);
    set_interrupt(kAcknowledge);
    return true;
}

bool reject_audio_disc_data_read() {
    if (!d.disc) return false;
    const int n = iso_cdda_track_count(d.disc);
    if (n < 1) return false;
    for (int t = 1; t <= n; ++t)
        if (!iso_cdda_track_is_audio(d.disc, t)) return false;
    error_audio_disc();
    return true;
}

void reset_xa_stream() { d.xa = XaStream{}; }

void deliver_pending_data_ready() {
    DataReadyRecord& r = d.data_ready;
    if (r.delivery_cycle && now() >= r.delivery_cycle) r.delivery_cycle = 0;
    if (!r.pending || d.flag || r.delivery_cycle) return;
    const uint8_t status = r.status;
    const int slot = r.slot;
    r = DataReadyRecord{};
    clear_response();
    push_response(status);
    d.ring.read = slot;
    load_data_fifo(false);
    set_interrupt(kDataReady);
    present_interrupt();
    ++d.counters.data_ready;
}

void read_stream_step(uint32_t elapsed) {
    if (!d.read.reading) return;
    const bool guest_behind = d.data_ready.pending || (d.flag && !dma_cdrom_transfer_active());
    const bool plain = !d.xa.active && !(d.mode & (kModeXaFilter | kModeWholeSector | kModeXaAdpcm));
    if (plain && d.speed.divisor != 1 && guest_behind && d.read.hold < natural_sector_cycles()) {
        // A fast read waits up to one sector for the guest to take the last one.
        d.read.hold += elapsed;
        d.counters.held_cycles += elapsed;
        return;
    }
    d.read.delay = (int32_t)std::max<int64_t>((int64_t)d.read.delay - elapsed, INT32_MIN);
    if (d.read.delay >= 1) return;
    d.status = (uint8_t)((d.status & 0x9F) | kStatReading);
    d.paused = false;

    if (d.flag && dma_cdrom_transfer_active()) {
        // The guest is draining the FIFO: the sector goes to the ring without an interrupt.
        const bool stored = read_sector_at_with_raw(d.position, nullptr);
        advance_msf(d.position);
        if (stored) {
            d.ring.read = d.ring.write;
            load_data_fifo(false);
        }
    } else if (d.flag) {
        const uint8_t status = d.status;
        if (read_sector_at_with_raw(d.position, nullptr)) {
            if (d.data_ready.pending) {
                ++d.counters.lost_sectors;
                trace('P', (uint32_t)d.delivered_lba, 0);
            }
            d.data_ready.pending = true;
            d.data_ready.status = status;
            d.data_ready.slot = d.ring.write;
        }
        advance_msf(d.position);
    } else {
        if (d.data_ready.pending) { // still waiting out its delivery delay: the newer wins
            ++d.counters.lost_sectors;
            trace('P', (uint32_t)d.delivered_lba, 0);
            d.data_ready = DataReadyRecord{};
        }
        if (d.fifo.pos < d.fifo.count) trace('O', (uint32_t)d.fifo.pos, 0);
        deliver_read_sector_with_raw(nullptr);
    }
    if (!d.read.reading) return; // auto-pause at an XA end of file

    d.read.hold = 0;
    const int32_t natural = natural_sector_cycles();
    const int32_t delay = (d.xa.active || (d.mode & (kModeXaFilter | kModeXaAdpcm))) ? natural : speed_scaled(natural);
    int64_t next = (int64_t)delay + d.read.delay; // the overshoot carries over
    if (next < 1) next = delay;
    d.read.delay = (int32_t)next;
    d.read.deadline = now() + (uint64_t)next;
}
// A ReadN or ReadS second response only comes from a restored state.
bool complete_restored_read() { return false; }

} // namespace psx::cdrom
