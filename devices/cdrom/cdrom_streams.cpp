// Starting and stopping the read stream and CD audio, and the checks a read makes before
// it starts. The steps that then deliver sectors, decode XA audio and play CD audio are
// named here and do nothing yet: the drive reports no data.
#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_timing.h"
#include "devices/spu/spu.h"
#include "machine/seams/debug.h"

namespace psx::cdrom {
namespace {

Drive& d = g_drive;

bool same_position(const Msf& a, const Msf& b) {
    return a.minute == b.minute && a.second == b.second && a.frame == b.frame;
}

// The last track whose pregap starts at or before lba; 0 when lba lies before track 1.
int track_holding(int32_t lba) {
    const int n = iso_cdda_track_count(d.disc);
    int found = 0;
    for (int t = 1; t <= n; ++t)
        if ((int64_t)iso_cdda_track_pregap_lba(d.disc, t) <= lba) found = t;
    return found;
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

bool start_cdda_playback(int track) {
    if (!d.disc) return false;
    int32_t lba;
    if (track <= 0) {
        if (iso_cdda_track_count(d.disc) < 1) return false;
        lba = d.setloc_lba != kNoLba ? d.setloc_lba : msf_to_lba(d.setloc);
        track = track_holding(lba);
        if (track == 0) return false;
    } else {
        lba = (int32_t)iso_cdda_track_start_lba(d.disc, track);
    }
    if (track > iso_cdda_track_count(d.disc) || !iso_cdda_track_is_audio(d.disc, track)) return false;
    silent_read_close();
    d.data_ready = DataReadyRecord{};
    reset_cd_audio_input();
    d.cdda.data_end = false;
    d.cdda.playing = true;
    d.cdda.countdown = kSingleSpeedSector;
    d.cdda.track = track;
    d.cdda.lba = lba;
    d.status = (uint8_t)((d.status & 0x1F) | kStatPlaying | kStatMotor);
    return true;
}

void stop_cdda_playback() {
    d.cdda.playing = false;
    d.cdda.track = 0;
    d.cdda.data_end = false;
    d.status &= (uint8_t)~kStatPlaying;
}

void reset_xa_stream() { d.xa = XaStream{}; }

void reset_cd_audio_input() { spu_cd_audio_reset(); }

// Steps of the device event that feed the streams.
void deliver_pending_data_ready() {}
void read_stream_step(uint32_t) {}
void cdda_step(uint32_t) {}
void deliver_data_end_interrupts() {}
// A ReadN or ReadS second response only comes from a restored state.
bool complete_restored_read() { return false; }

} // namespace psx::cdrom
