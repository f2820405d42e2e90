// Audio leaving the drive: XA-ADPCM sectors decoded during a read, and CD-DA sectors
// played by Play. Both pass the volume matrix and reach the SPU's CD input as 44100 Hz
// stereo frames.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_timing.h"
#include "devices/cdrom/xa_adpcm.h"
#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"

namespace psx::cdrom {
namespace {

Drive& d = g_drive;

// 44100 frames a second over 75 sectors a second gives 588 stereo frames, each 4 bytes, so one raw
// 2352-byte sector holds exactly this many.
constexpr int kCddaFrames = 588;
constexpr int kCddaSectorsPerStep = 16;
constexpr int kSilentRunMin = 64;
constexpr uint32_t kSilentRunEvent = 9;
constexpr uint32_t kAfterResample = 1u << 28;
constexpr uint64_t kDataEndDelay = 5000;

void (*s_tap)(const int16_t*, int32_t) = nullptr;

// Work buffers: one sector at a time on the emulation thread.
int16_t s_decoded[2 * xa::kMonoFrames];
int16_t s_output[2 * xa::kMaxOutputFrames];

int16_t clamp16(int32_t v) { return (int16_t)std::clamp(v, -32768, 32767); }

} // namespace

// Works in place on interleaved frames, with 0x80 as unity gain because products are shifted down
// by 7: a sample of 1000 at 0x40 becomes 500. Both inputs are read before either output is
// written, since each side may need the other's original value. The sum of two products can exceed
// 16 bits, hence the clamp.
void apply_cd_volume(int16_t* frames, int32_t count) {
    const Volumes& v = d.applied_volume;
    // The straight-through matrix changes nothing, so the loop is skipped.
    if (v.ll == 0x80 && v.lr == 0 && v.rl == 0 && v.rr == 0x80) return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t l = frames[2 * i], r = frames[2 * i + 1];
        frames[2 * i] = clamp16((v.ll * l >> 7) + (v.rl * r >> 7));
        frames[2 * i + 1] = clamp16((v.rr * r >> 7) + (v.lr * l >> 7));
    }
}

namespace {

// Runs of silence long enough to hear go to the audio trace.
void report_silent_runs(const int16_t* frames, int32_t count, int32_t lba, uint32_t flags) {
    // A negative start means no run is open. The loop goes one step past the last frame, where
    // silent is false, so a run that reaches the end of the buffer is closed and reported too.
    int32_t start = -1;
    for (int32_t i = 0; i <= count; ++i) {
        const bool silent = i < count && frames[2 * i] == 0 && frames[2 * i + 1] == 0;
        if (silent && start < 0) start = i;
        if (!silent && start >= 0) {
            const int32_t len = i - start;
            if (len >= kSilentRunMin)
                audio_trace_event(kSilentRunEvent, lba, flags | (uint32_t)len | (uint32_t)start << 14);
            start = -1;
        }
    }
}

// The end of the track: the next track's pregap, or the disc's end after the last.
int32_t track_end(int track) {
    // Exclusive end: play_cdda_sector leaves the track once its LBA reaches this value.
    if (track < iso_cdda_track_count(d.disc)) return (int32_t)iso_cdda_track_pregap_lba(d.disc, track + 1);
    return (int32_t)iso_cdda_sector_count(d.disc);
}

void push_bcd_position(int32_t lba) {
    const Msf m = lba_to_msf(lba);
    push_response(to_bcd(m.minute));
    push_response(to_bcd(m.second));
    push_response(to_bcd(m.frame));
}

void report_position(int32_t lba, const int16_t* frames) {
    const Msf abs = lba_to_msf(lba);
    // With 75 frames to a second this reports at frames 0, 10 and so on to 70. While an earlier
    // interrupt is still flagged the report is dropped, not deferred, so it cannot overwrite a
    // response that has yet to be acknowledged.
    if (abs.frame % 10 != 0 || d.flag) return;
    const int32_t start = (int32_t)iso_cdda_track_start_lba(d.disc, d.cdda.track);
    int32_t peak = 0;
    for (int i = 0; i < kCddaFrames; ++i) peak = std::max(peak, std::abs((int32_t)frames[2 * i]));
    // The left channel alone is measured. The magnitude of -32768 is 32768, which would not fit
    // the 15-bit peak.
    peak = std::min(peak, 0x7FFF);
    clear_response();
    push_response(d.status);
    push_response(to_bcd((uint32_t)d.cdda.track % 100));
    push_response(lba >= start ? 1 : 0);
    // Reports alternate: frames 0, 20, 40 and 60 carry the absolute time, 10, 30, 50 and 70 the
    // time within the track, marked by bit 7 of the seconds.
    if ((abs.frame / 10) & 1) {
        // MSF addresses include a two-second lead-in of 150 sectors, which the subtraction
        // cancels: 75 sectors past the start reads 00:01:00. In the pregap the absolute value
        // makes the time count down to the start.
        const Msf rel = lba_to_msf(std::abs(lba - start) - 150);
        push_response(to_bcd(rel.minute));
        push_response(to_bcd(rel.second) | 0x80);
        push_response(to_bcd(rel.frame));
    } else {
        push_bcd_position(lba);
    }
    push_response((uint8_t)peak);
    push_response((uint8_t)(peak >> 8));
    set_interrupt(kDataReady);
    present_interrupt();
}

void play_cdda_sector() {
    uint8_t raw[kRawSectorBytes];
    int16_t* frames = s_output;
    if (iso_read_cdda_sector(d.disc, (uint32_t)d.cdda.lba, raw, kRawSectorBytes))
        std::memcpy(frames, raw, kRawSectorBytes);
    else
        std::memset(frames, 0, kRawSectorBytes); // an unreadable sector plays as silence
    // The report comes before muting and volume, so its peak reflects the samples on the disc even
    // when nothing is heard.
    if (d.mode & kModeReport) report_position(d.cdda.lba, frames);
    if (d.muted) std::memset(frames, 0, kRawSectorBytes);
    apply_cd_volume(frames, kCddaFrames);
    send_cd_audio(frames, kCddaFrames);
    ++d.cdda.pushed;
    ++d.counters.cdda_sectors;
    trace('d', (uint32_t)d.cdda.lba, (uint32_t)d.cdda.track);
    ++d.cdda.lba;
    // Added, not assigned, so cycles already overrun count towards the next sector and the average
    // rate holds.
    d.cdda.countdown += kSingleSpeedSector;
    if (d.cdda.lba < track_end(d.cdda.track)) return;
    const int next = d.cdda.track + 1;
    if ((d.mode & kModeAutoPause) || next > iso_cdda_track_count(d.disc) || !iso_cdda_track_is_audio(d.disc, next)) {
        d.cdda.playing = false;
        d.cdda.track = 0;
        d.status &= (uint8_t)~kStatPlaying;
        // The interrupt is only noted here. deliver_data_end_interrupts sends it once the flag
        // register is free, and by then the status no longer shows Playing.
        d.cdda.data_end = true;
    } else {
        d.cdda.track = next;
    }
}

void send_data_end() {
    clear_response();
    push_response(d.status);
    set_interrupt(kDataEnd);
    // Replaces the cycle after set_interrupt and before present_interrupt, so this interrupt's own
    // timing applies.
    d.irq.cycle = d.models.clock ? now() : now() + kDataEndDelay;
    present_interrupt();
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

void send_cd_audio(int16_t* frames, int32_t count) {
    if (s_tap) s_tap(frames, count);
    spu_cd_audio_push(frames, count);
}

void play_xa_sector(const uint8_t* raw, int32_t lba) {
    const uint8_t file = raw[16], channel = raw[17], coding = raw[19];
    XaStream& x = d.xa;
    // Any change of file, channel or coding starts a new stream with fresh decoder history. ADPCM
    // predicts from earlier samples, so history from another stream would distort the first ones.
    if (!x.active || x.file != file || x.channel != channel || x.coding != coding) {
        x = XaStream{};
        x.file = file;
        x.channel = channel;
        x.coding = coding;
        x.active = true;
    }
    xa::History h;
    std::memcpy(h.s, x.history, sizeof h.s);
    // The subheader begins at byte 16, after 12 sync and 4 header bytes, and the audio at byte 24.
    // Bit 0 of the coding byte selects stereo. The history is saved again afterwards so the next
    // sector continues smoothly.
    const int in = xa::decode_sector(raw + 24, coding & 1, h, s_decoded);
    std::memcpy(x.history, h.s, sizeof h.s);
    report_silent_runs(s_decoded, in, lba, 0);
    const int out = xa::resample(s_decoded, in, xa::coding_rate(coding), s_output, xa::kMaxOutputFrames);
    apply_cd_volume(s_output, out);
    report_silent_runs(s_output, out, lba, kAfterResample);
    send_cd_audio(s_output, out);
    ++d.counters.xa_sectors;
    trace('A', (uint32_t)raw[18] << 8 | coding, (uint32_t)out / 32);
}

bool start_cdda_playback(int track) {
    if (!d.disc) return false;
    int32_t lba;
    // Without a track number, play starts at the Setloc target and the track is looked up from it.
    // With one, it starts at that track's start. Every refusal happens before the drive state
    // changes, so a false return leaves the drive as it was.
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
    // The first sector is heard one full sector time after the start.
    d.cdda.countdown = kSingleSpeedSector;
    d.cdda.track = track;
    d.cdda.lba = lba;
    d.status = (uint8_t)((d.status & 0x1F) | kStatPlaying | kStatMotor);
    return true;
}

void stop_cdda_playback() {
    d.cdda.playing = false;
    d.cdda.track = 0;
    // Drops an end-of-track interrupt still owed, so none arrives after a stop or pause.
    d.cdda.data_end = false;
    d.status &= (uint8_t)~kStatPlaying;
}

void reset_cd_audio_input() { spu_cd_audio_reset(); }

void cdda_step(uint32_t elapsed) {
    if (!d.cdda.playing || d.models.cdda) return;
    d.cdda.countdown -= (int32_t)std::min<uint32_t>(elapsed, 0x7FFFFFFF);
    for (int n = 0; n < kCddaSectorsPerStep && d.cdda.playing && d.cdda.countdown <= 0; ++n) play_cdda_sector();
    // After 16 sectors any remaining backlog is dropped. If 20 sector times passed at once, 16
    // sectors play and the wait restarts; the disc position moves by 16, so the music falls behind
    // but skips nothing.
    if (d.cdda.playing && d.cdda.countdown <= 0) d.cdda.countdown = kSingleSpeedSector;
}

void deliver_data_end_interrupts() {
    if (!data_end_waiting()) return;
    if (d.cdda.data_end && !d.flag) {
        d.cdda.data_end = false;
        send_data_end();
    }
    // The flag is tested again because the send above may have raised it. The XA end then stays
    // owed until a later call.
    if (d.xa_data_end && !d.flag) {
        d.xa_data_end = false;
        send_data_end();
    }
}

} // namespace psx::cdrom

void psx::cdrom_set_audio_tap(void (*tap)(const int16_t* frames, int32_t count)) { cdrom::s_tap = tap; }
