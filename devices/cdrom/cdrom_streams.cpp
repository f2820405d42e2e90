// The read stream: its start and stop, the checks a read makes before it starts, the
// sector step of the device event and the delivery of a sector that had to wait.
#include <algorithm>
#include <climits>

#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_reference.h"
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

// The reference clock's seek cost of a read start: from the head or the current
// position, with a jitter from the tape, not scaled.
int32_t reference_read_seek_cycles(int32_t target) {
    int64_t origin;
    if (d.models.drive && d.head.tracking)
        origin = tracked_head();
    else
        origin = msf_to_lba(d.position) + (d.read.reading ? 2 : 0);
    head_stop();
    const SeekState s = current_seek_state();
    if (!s.motor) origin = 0;
    const int64_t cost = (int64_t)seek_cost((int64_t)target - origin, s) + draw_seek_jitter();
    return (int32_t)std::min<int64_t>(cost, 2147483647);
}

void start_read_stream(uint8_t command) {
    const bool reference = d.models.reference_read();
    const int32_t target = d.setloc_pending ? std::max(0, d.setloc_lba) : std::max(0, msf_to_lba(d.position));
    const int32_t seek = reference && d.models.clock ? reference_read_seek_cycles(target) : implicit_read_seek_cycles();
    d.header.state = kHeaderNone;
    silent_read_open();
    d.read.sectors_delivered = false;
    stop_cdda_playback();
    if (reference) source_cdda_clear();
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
    if (reference && d.models.clock) {
        d.position = lba_to_msf(target);
        d.ref.read_target = target;
    }
    if (reference && d.models.drive) d.head.goal_valid = true;
    d.read.command = command;
    const int64_t natural = (d.models.pipeline ? 3 : 2) * (int64_t)natural_sector_cycles();
    int64_t delay;
    if (d.xa.active || (d.mode & (kModeXaFilter | kModeXaAdpcm)))
        delay = natural;
    else if (const int32_t rate = warm_route_rate())
        delay = std::max<int64_t>(kInstantFrame / rate, kShortestDelay);
    else
        delay = speed_scaled(natural);
    delay += seek;
    if (delay > 2147483647) delay = 2147483647;
    d.read.deadline = now() + (uint64_t)delay;
    d.read.reading = true;
    d.read.delay = (int32_t)delay;
    d.read.hold = 0;
    d.paused = false;
    d.status = (uint8_t)((d.status & (reference ? 0x1D : 0x1F)) | (seek ? kStatSeeking : kStatReading) | kStatMotor);
    timing_note(WindowTotal::ReadStart, delay);
    psx::machine_debug_seams.event_ring_record_aux(9, 18, (uint32_t)delay);
    bisect_read_arm((int32_t)delay, msf_to_lba(d.position));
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
    if (!data_ready_waiting()) return;
    DataReadyRecord& r = d.data_ready;
    if (r.delivery_cycle && now() >= r.delivery_cycle) r.delivery_cycle = 0;
    if (!r.pending || d.flag || r.delivery_cycle) return;
    if (d.models.clock && now() < d.ref.ack_hold) {
        r.delivery_cycle = d.ref.ack_hold;
        return;
    }
    const uint8_t status = r.status;
    const int slot = r.slot;
    const uint64_t seq = r.timing_seq;
    r = DataReadyRecord{};
    clear_response();
    push_response(status);
    d.ring.read = slot;
    load_data_fifo(false);
    set_interrupt(kDataReady);
    d.irq.cycle = now();
    timing_mark_armed(seq, now());
    present_interrupt();
    ++d.counters.data_ready;
}

namespace {

// A sector became due while the guest still holds the flag: it waits as the pending
// data-ready record, replacing one already waiting.
void pend_sector(uint64_t seq) {
    const uint8_t status = d.status;
    if (read_sector_at_with_raw(d.position, nullptr)) {
        if (d.data_ready.pending) {
            ++d.counters.lost_sectors;
            timing_mark(d.data_ready.timing_seq, kTimingLost);
            trace('P', (uint32_t)d.delivered_lba, 0);
        }
        d.data_ready.pending = true;
        d.data_ready.status = status;
        d.data_ready.slot = d.ring.write;
        d.data_ready.timing_seq = seq;
        ++d.counters.pended;
        timing_mark(seq, kTimingDelivered | kTimingPended);
        if (d.models.clock && !d.flag) d.data_ready.delivery_cycle = d.ref.ack_hold;
    }
    advance_msf(d.position);
}

} // namespace

void read_stream_step(uint32_t elapsed) {
    if (!d.read.reading) return;
    const bool guest_behind = d.data_ready.pending || (d.flag && !dma_cdrom_transfer_active());
    if (warm_route_rate() && guest_behind) {
        // A warm route serves the guest at its own pace: it waits instead of dropping.
        warm_route_note_wait(elapsed);
        return;
    }
    const bool plain = !d.xa.active && !(d.mode & (kModeXaFilter | kModeWholeSector | kModeXaAdpcm));
    if (plain && d.speed.divisor != 1 && guest_behind && d.read.hold < natural_sector_cycles()) {
        // A fast read waits up to one sector for the guest to take the last one.
        d.read.hold += elapsed;
        d.counters.held_cycles += elapsed;
        ++d.counters.holds;
        return;
    }
    d.read.delay = (int32_t)std::max<int64_t>((int64_t)d.read.delay - elapsed, INT32_MIN);
    if (d.read.delay >= 1) return;
    d.status = (uint8_t)((d.status & 0x9F) | kStatReading);
    d.paused = false;
    const uint64_t seq = timing_open(d.read.deadline ? d.read.deadline : now(), msf_to_lba(d.position));

    if (d.flag && dma_cdrom_transfer_active() && !d.models.clock) {
        // The guest is draining the FIFO: the sector goes to the ring without an interrupt.
        const bool stored = read_sector_at_with_raw(d.position, nullptr);
        advance_msf(d.position);
        if (stored) {
            d.ring.read = d.ring.write;
            load_data_fifo(false);
            timing_mark(seq, kTimingDelivered | kTimingRefilled);
        }
    } else if (d.flag || (d.models.clock && now() < d.ref.ack_hold)) {
        pend_sector(seq);
    } else {
        if (d.data_ready.pending) { // still waiting out its delivery delay: the newer wins
            ++d.counters.lost_sectors;
            timing_mark(d.data_ready.timing_seq, kTimingLost);
            trace('P', (uint32_t)d.delivered_lba, 0);
            d.data_ready = DataReadyRecord{};
        }
        if (d.fifo.pos < d.fifo.count) trace('O', (uint32_t)d.fifo.pos, 0);
        deliver_read_sector_with_raw(nullptr, seq);
    }
    if (!d.read.reading) return; // auto-pause at an XA end of file

    d.read.hold = 0;
    const int32_t natural = natural_sector_cycles();
    int32_t delay;
    if (d.xa.active || (d.mode & (kModeXaFilter | kModeXaAdpcm)))
        delay = natural;
    else if (const int32_t rate = warm_route_rate())
        delay = std::max(kInstantFrame / rate, kShortestDelay);
    else
        delay = speed_scaled(natural);
    int64_t next = (int64_t)delay + d.read.delay; // the overshoot carries over
    if (next < 1) next = delay;
    d.read.delay = (int32_t)next;
    d.read.deadline = now() + (uint64_t)next;
}
// A ReadN or ReadS second response only comes from a restored state.
bool complete_restored_read() { return false; }

} // namespace psx::cdrom
