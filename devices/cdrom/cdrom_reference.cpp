// The reference layer. Its timing reproduces an outside core cycle for cycle: the jitter
// that core drew from its random generator is read back from the recorded tape, in the
// same order, so every draw here must happen exactly where that core drew.
#include "devices/cdrom/cdrom_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_timing.h"

namespace psx::cdrom {

CdClockTape g_tape;

namespace {

Drive& d = g_drive;

constexpr int64_t kInitHold = 4100000;   // Init's second response under the drive model
constexpr int64_t kResetSettle = 256;    // Init while the head still settles
constexpr int64_t kNoDiscInit = 70000;   // Init without a disc
constexpr int64_t kPlainReset = 1136000; // the reset of the reference clock alone
constexpr int32_t kHeadFloor = -150;

// Masks each tape word and skips those above the bound. With mask 0xFFF and bound 3000, the word
// 0x1F00 gives 3840 and is skipped, then 0x1234 gives 564 and is returned: the cursor moves by
// two, the draw count by one. An exhausted tape ends the process, since a made-up value would
// break the match with the recording.
int32_t draw(uint32_t mask, uint32_t bound) {
    CdClockTape& t = g_tape;
    while (t.cursor < t.words.size()) {
        const uint32_t v = t.words[t.cursor++] & mask;
        if (v <= bound) {
            ++t.draws;
            return (int32_t)v;
        }
    }
    std::fprintf(stderr, "[CDROM] Source clock random tape exhausted at word %u\n", t.cursor);
    std::fflush(stderr);
    std::exit(2);
}

int32_t position_lba() { return msf_to_lba(d.position); }
int32_t natural_sector() { return natural_sector_cycles(); }

// Both ends are clamped in 64 bits before the narrowing, so a large sum cannot wrap into a
// negative delay.
int32_t limited(int64_t v) { return (int32_t)std::clamp<int64_t>(v, 0, kDelayLimit); }

// The reads and audio a reset or Init stops.
void stop_reading_and_playing() {
    halt_read_stream();
    stop_cdda_playback();
    source_cdda_clear();
}

// The low nibble of the first Q byte is its mode; only mode 1 carries the track and the running
// times read further down.
bool valid_q(const uint8_t* q) { return (q[0] & 0x0F) == 1; }

// On false, q may still hold bytes of another mode, so callers use it only after true.
bool read_q(int32_t lba, uint8_t* q) {
    if (!d.disc || lba < 0) return false;
    int valid = 0;
    return iso_read_cdda_subq(d.disc, (uint32_t)lba, q, 12, &valid) == 1 && valid && valid_q(q);
}

} // namespace

// Each of these masks is the smallest all-ones value that covers its bound. Mask and bound decide
// which tape words are skipped, so changing either shifts all later draws.
int32_t draw_command_jitter() { return draw(0xFFF, 3000); }
int32_t draw_seek_jitter() { return draw(0x7FFF, 25000); }
int32_t draw_pause_jitter() { return draw(0x1FFFF, 100000); }
int32_t draw_reset_floor() { return draw(0x3FFFFF, 3250000); }

void head_update() {
    Head& h = d.head;
    if (!d.models.drive || !h.tracking || h.step < 0) return;
    const int64_t t = (int64_t)now();
    const int32_t sector = natural_sector();
    // The head is brought up to date only when asked, one sector at a time, so a late call passes
    // through the same positions as frequent ones.
    while (t >= h.step) {
        h.reported = h.pos;
        const int32_t goal = h.goal_valid ? h.goal : h.goal - 1;
        // The head climbs one past the goal, then falls back eight and climbs again. For a valid
        // goal of 100 it runs 100, 101, 93, 94 and so on; while the goal is not valid, the whole
        // cycle sits one sector lower.
        h.pos = h.pos < goal + 1 ? h.pos + 1 : h.pos - 8;
        if (h.pos < kHeadFloor) h.pos = kHeadFloor;
        h.step += sector;
    }
}

void head_stop() {
    // Catch up first: once step is -1, head_update() returns at once and pos would stay at an old
    // sector.
    head_update();
    d.head.tracking = false;
    d.head.step = -1;
}

int32_t tracked_head() {
    // The head can really stand at -1 or in the lead-in, so this return value alone does not prove
    // that nothing is tracked; callers test tracking as well.
    if (!d.models.drive || !d.head.tracking) return -1;
    head_update();
    return d.head.pos;
}

void complete_explicit_seek_step() {
    if (!d.models.drive) return;
    // Has to run while the SeekP response is still pending. Tracking was switched off when the
    // seek's delay was computed and is switched on below, so the landing happens once per seek.
    if (d.second.pending && d.second.command == kSeekP && now() >= d.second.due && !d.head.tracking) {
        const int32_t t = d.setloc_lba;
        Head& h = d.head;
        if (t < -140) { // the lead-in: the head rests at its floor
            h.pos = t <= -149 ? kHeadFloor : -149;
            h.reported = kHeadFloor;
        } else {
            // The head lands eight sectors short: a target of 1000 gives position 992, reported
            // 991.
            h.pos = t - 8;
            h.reported = t - 9;
        }
        h.goal = t;
        h.goal_valid = false;
        h.tracking = true;
        // Counted from the due cycle, not from now, so a late call does not shift the head; the
        // head_update() below makes up the missed steps.
        h.step = (int64_t)d.second.due + 2 * (int64_t)natural_sector();
        // Clears the reading, seeking and playing bits and keeps the lower five.
        d.status &= 0x1F;
    }
    head_update();
}

void complete_seek_with_drive(uint8_t command) {
    if (!d.models.drive || command != kSeekL) return;
    const int32_t t = std::max(0, d.setloc_lba);
    Head& h = d.head;
    // SeekL lands six sectors short with a valid goal, and its first step is timed from now.
    // Targets before LBA 0 count as 0.
    h.pos = t - 6;
    h.goal = t;
    h.goal_valid = true;
    h.tracking = true;
    h.step = (int64_t)now() + natural_sector();
}

void reference_init() {
    if (!d.models.drive) {
        // The reference clock alone: the reset answers for itself when it ends.
        push_response(d.status);
        set_interrupt(kAcknowledge);
        // A second Init during the reset is acknowledged but does not lengthen it.
        if (reference_reset_running()) return;
        stop_reading_and_playing();
        d.ref.reset_end = now() + kPlainReset;
        d.status = has_disc() ? kStatMotor : kStatShellOpen;
        return;
    }
    if (d.cdda.playing || (d.read.reading && (d.status & kStatSeeking)))
        refuse_unqualified(
            "[CDROM] Init during CD-DA or an unfinished read seek is outside the qualified drive "
            "profile\n");
    push_response(d.status);
    set_interrupt(kAcknowledge);
    d.muted = false;
    d.mode = 0x20;
    d.setloc_pending = false;
    d.setloc_lba = 0;
    auto second_after = [](int64_t delay) {
        d.second.command = kInit;
        d.second.pending = true;
        d.second.due = now() + (uint64_t)delay;
        d.second_armed = 1;
    };
    // An Init during the first reset phase, or without a disc, returns before the draws below and
    // so uses no tape words.
    if (d.ref.reset_phase == 1) return second_after(kResetSettle);
    if (!has_disc()) return second_after(kNoDiscInit);

    SeekState s = current_seek_state();
    s.double_speed = false; // the reset seeks at single speed
    int64_t from = 0;
    if (s.motor) {
        const int32_t head = tracked_head();
        // Worked out before the streams are stopped, because the start point depends on whether a
        // read is running. With the motor off it stays 0.
        from = d.read.reading ? (int64_t)position_lba() + 2 : (d.head.tracking ? head : position_lba());
    }
    stop_reading_and_playing();
    clear_sector_buffer();
    reset_xa_stream();
    reset_cd_audio_input();
    d.status = (uint8_t)((d.status & 0x1F) | kStatSeeking | kStatMotor);
    d.paused = false;
    int32_t jitter, floor;
    // Both draws take words from one tape under different masks, so swapping them changes both
    // values and everything drawn later.
    if (d.models.jitter_first) {
        jitter = draw_seek_jitter();
        floor = draw_reset_floor();
    } else {
        floor = draw_reset_floor();
        jitter = draw_seek_jitter();
    }
    const int64_t cost = (int64_t)seek_cost(from, s) + jitter;
    // The longer of the two wins: a floor of 2000000 against a cost of 1500000 ends the reset
    // after 2000000 cycles.
    d.ref.reset_end = now() + (uint64_t)std::max<int64_t>(floor, cost);
    d.ref.reset_phase = 1;
    d.head.tracking = true;
    d.head.pos = 0;
    d.head.goal = 0;
    // The head stays parked until reference_reset_step() gives it a step cycle again.
    d.head.step = -1;
    second_after(kInitHold);
}

void reference_reset_step() {
    if (!reference_reset_running() || now() < d.ref.reset_end) return;
    const uint64_t t = now();
    const Msf start{0, 2, 0};
    if (d.models.drive) {
        const int32_t sector = natural_sector();
        RefTiming& r = d.ref;
        // A goal still marked valid adds two phases of one sector each before the reset ends;
        // otherwise phase 1 goes straight to the end below.
        if (r.reset_phase == 1 && d.head.goal_valid) {
            r.reset_phase = 2;
            d.head.pos = 1;
            r.reset_end = t + (uint64_t)sector;
            return;
        }
        if (r.reset_phase == 2) {
            r.reset_phase = 3;
            d.head.pos = 2;
            r.reset_end = t + (uint64_t)sector;
            return;
        }
        const bool settled = r.reset_phase == 3;
        // The longer path ends at 250 with the next step one sector away, the direct one at 248
        // with two. No interrupt is raised here, since reference_init() has already scheduled
        // Init's second response.
        d.head.pos = settled ? 250 : 248;
        d.head.step = (int64_t)t + (settled ? 1 : 2) * (int64_t)sector;
        d.setloc = start;
        d.position = start;
        d.status &= (uint8_t)~kStatSeeking;
        d.paused = true;
        r.reset_phase = 0;
        r.reset_end = 0;
        return;
    }
    d.ref.reset_end = 0;
    // The answer needs a clear flag register and an expired hold; the state below is reset in
    // either case.
    if (!d.flag && t >= d.ref.ack_hold) {
        clear_response();
        push_response(d.status);
        set_interrupt(kComplete);
        present_interrupt();
    }
    d.muted = false;
    reset_cd_audio_input();
    reset_xa_stream();
    d.mode = 0x20;
    d.paused = true;
    d.setloc = start;
    d.position = start;
    d.setloc_lba = 0;
}

// More than a calculation: it moves the position, the audio LBA and the head to the pause point
// and may draw from the tape, so it must run once per pause.
int32_t source_pause_complete_delay_cycles() {
    const bool reading = d.read.reading;
    const bool audio = d.models.cdda && d.cdda.playing;
    const bool idle_head = d.models.drive && (d.status & kStatMotor) && !d.paused && !reading && !d.cdda.playing;
    // With nothing to stop, the answer takes the short delay and no tape word is used.
    if (!reading && !audio && !(d.status & (kStatReading | kStatPlaying)) && !idle_head) return kFirstResponseDelay;
    int32_t c = reading || idle_head ? position_lba() : d.delivered_lba;
    if (idle_head && d.head.tracking) {
        head_update();
        c = d.head.goal_valid ? d.head.pos - 2 : d.head.pos;
        d.position = lba_to_msf(c);
    }
    if (audio) {
        // Audio backs up by the sectors played, at most four: at LBA 5000 it pauses at 4998 after
        // two sectors and at 4996 after a hundred.
        c = d.cdda.lba - std::min(d.scdda.played, 4);
        d.cdda.lba = c;
        d.position = lba_to_msf(c);
    }
    if (reading && d.models.clock) {
        // A read backs up two sectors but not past its own target: with target 1000 and next
        // sector 1001 the result is 1000, not 999.
        c = std::max(d.ref.read_target, c - 2);
        d.position = lba_to_msf(c);
    }
    if (d.models.drive) {
        d.head.tracking = true;
        d.head.pos = c;
        d.head.goal = c;
        d.head.step = (int64_t)now() + natural_sector();
    }
    const int64_t lba = c < 0 && !d.models.drive ? 0 : c;
    int64_t delay = pause_formula(lba, d.mode & kModeDoubleSpeed);
    if (d.models.drive && d.models.clock) delay += draw_pause_jitter();
    return limited(delay);
}

int32_t explicit_seek_delay_cycles(uint8_t command) {
    // Calling this also stops the head and, under the reference clock, draws from the tape, so it
    // belongs to the start of a seek and is no plain query.
    const int32_t target = std::max(0, d.setloc_lba);
    int64_t origin;
    if (d.read.reading)
        origin = (int64_t)std::max(0, position_lba()) + 2;
    else if (d.models.drive && d.head.tracking)
        origin = tracked_head();
    else
        origin = position_lba();
    // Only after the origin is taken, because tracked_head() returns -1 once tracking is off.
    head_stop();
    const SeekState s = current_seek_state();
    if (!s.motor) origin = 0;
    int64_t delay = seek_cost(target - origin, s);
    // SeekL costs one sector more than SeekP over the same distance, two under a drive model.
    if (command == kSeekL) delay += (d.models.drive ? 2 : 1) * (int64_t)natural_sector();
    if (d.models.clock) delay += draw_seek_jitter();
    return limited(delay);
}

int32_t toc_seek_delay_cycles() {
    int64_t origin = d.delivered_lba;
    if (d.models.clock && !d.read.reading && d.paused) origin = position_lba();
    // The later choice wins: a tracked head overrides the paused position, which overrides the
    // last delivered sector.
    if (d.models.drive && d.head.tracking) origin = tracked_head();
    SeekState s = current_seek_state();
    s.toc = true;
    s.idle = !(d.status & (kStatReading | kStatSeeking | kStatPlaying)) && s.motor && !d.read.reading;
    // The target is LBA 0, so the origin itself is the distance.
    int64_t delay = seek_cost(s.motor ? origin : 0, s);
    if (d.models.clock) delay += draw_seek_jitter();
    delay += kReadTocDelay;
    if (d.models.drive) {
        d.head.goal = 0;
        d.head.goal_valid = false;
        // A sector still waiting for the flag register is dropped, so its INT1 cannot follow the
        // ReadTOC.
        d.data_ready = DataReadyRecord{};
    }
    d.paused = true;
    return limited(delay);
}

// The reference CD audio model.

void source_cdda_clear() {
    SourceCdda& s = d.scdda;
    s.seeking = s.valid_q = 0;
    s.requested_track = -1;
    // The sample buffers keep their old bytes; with startup at 0, two new sectors overwrite them
    // before anything plays.
    s.played = s.startup = s.buffer = 0;
    // No tens digit can equal 0xFF, so the first report after a start is not held back as a
    // repeat.
    s.tens = 0xFF;
    s.irq = s.irq_len = 0;
    std::memset(s.irq_bytes, 0, sizeof s.irq_bytes);
}

// Takes the first valid Q within count sectors and stops at the start of the disc. If none is
// found, last_q keeps its earlier contents.
bool source_cdda_scan_q(int32_t from, int count, bool backwards) {
    uint8_t q[12];
    for (int i = 0; i < count; ++i) {
        const int32_t lba = backwards ? from - i : from + i;
        if (lba < 0) break;
        if (!read_q(lba, q)) continue;
        std::memcpy(d.last_q, q, sizeof q);
        d.last_q_valid = true;
        d.scdda.valid_q = 1;
        return true;
    }
    return false;
}

void reference_play() {
    if (d.read.reading) refuse_unqualified("[CDROM] Source CDDA Play during a data read is unqualified\n");
    if (d.mode & kModeDoubleSpeed) refuse_unqualified("[CDROM] Source CDDA double speed unqualified\n");
    if (!has_disc()) return error_invalid_command();
    push_response(d.status);
    set_interrupt(kAcknowledge);
    const int track_param = d.params.count > 0 ? from_bcd(d.params.bytes[0]) : 0;
    // A bare Play during playback is only acknowledged: no seek, no tape draw and no new Play
    // record.
    if (d.cdda.playing && track_param == 0 && !d.setloc_pending && !d.scdda.seeking) return;

    PlayRecord rec{};
    rec.cycle = now();
    rec.random_cursor_before = g_tape.cursor;
    rec.random_calls_before = g_tape.draws;
    rec.was_playing = d.cdda.playing;
    rec.was_seeking = d.scdda.seeking != 0;
    rec.setloc_pending = d.setloc_pending;
    rec.motor = (d.status & kStatMotor) != 0;
    rec.paused = d.paused;
    rec.mode = d.mode;
    rec.requested_track = (uint8_t)track_param;
    rec.head_valid = d.head.goal_valid;

    const int tracks = iso_cdda_track_count(d.disc);
    if (tracks < 1) refuse_unqualified("[CDROM] Source CDDA Play on a disc without tracks is unqualified\n");
    // A track number past the end means the last track: 99 on a disc with 12 tracks plays track
    // 12.
    int track = std::min(track_param, tracks);
    const int32_t head = tracked_head();
    const int32_t here = d.models.drive && d.head.tracking ? head : (d.cdda.playing ? d.cdda.lba : position_lba());
    int32_t target;
    if (track > 0)
        target = (int32_t)iso_cdda_track_start_lba(d.disc, track);
    else if (d.setloc_pending)
        target = std::max(0, d.setloc_lba);
    else
        target = here;
    if (track == 0) {
        // The last track whose pregap starts at or before the target wins. With pregaps at 0,
        // 20000 and 45000, a target of 30000 gives track 2.
        for (int t = 1; t <= tracks; ++t)
            if ((int64_t)iso_cdda_track_pregap_lba(d.disc, t) <= target) track = t;
        if (track == 0) refuse_unqualified("[CDROM] Source CDDA Play before the first track is unqualified\n");
    }
    const int32_t origin = (d.status & kStatMotor) ? here : 0;
    const int32_t lower = seek_cost((int64_t)target - origin, current_seek_state());
    const int32_t jitter = draw_seek_jitter();
    // Added as unsigned so that an overflow wraps to a negative number, which the next line
    // refuses, rather than being undefined.
    const int32_t delay = (int32_t)((uint32_t)lower + (uint32_t)jitter);
    if (delay < 0) refuse_unqualified("[CDROM] Source CDDA Play delay overflow is unqualified\n");

    // Must come before source_cdda_scan_q() below, which sets valid_q again.
    source_cdda_clear();
    d.scdda.seeking = 1;
    // Kept in BCD like the track byte of Q: track 12 is stored as 0x12. With -1, auto-pause uses
    // the first track that Q names.
    d.scdda.requested_track = track_param > 0 ? to_bcd((uint32_t)track_param) : -1;
    d.cdda.countdown = delay;
    d.cdda.lba = target;
    d.cdda.track = track;
    d.cdda.playing = true;
    d.cdda.data_end = false;
    d.position = lba_to_msf(target);
    d.status = (uint8_t)((d.status & 0x1F) | kStatSeeking | kStatMotor);
    d.paused = false;
    d.setloc_pending = false;
    source_cdda_scan_q(target, 32, false);

    rec.valid = 1;
    rec.new_seek = 1;
    rec.origin_lba = origin;
    rec.target_lba = target;
    rec.head_lba = d.head.pos;
    rec.head_target_lba = d.head.goal;
    rec.head_due_cycle = (uint64_t)d.head.step;
    rec.lower_bound_cycles = (uint32_t)lower;
    rec.jitter_cycles = (uint32_t)jitter;
    rec.delay_cycles = (uint32_t)delay;
    rec.computed_due_cycle = now() + (uint64_t)delay;
    rec.random_cursor_after = g_tape.cursor;
    rec.random_calls_after = g_tape.draws;
    play_record_set(rec);
}

namespace {

void queue_cdda_irq(int irq, const uint8_t* bytes, int n) {
    // There is one slot: a newer interrupt replaces one still waiting. n must not exceed the eight
    // bytes.
    SourceCdda& s = d.scdda;
    s.irq = irq;
    s.irq_len = n;
    std::memset(s.irq_bytes, 0, sizeof s.irq_bytes);
    std::memcpy(s.irq_bytes, bytes, (size_t)n);
}

int32_t channel_peak(const uint8_t* sector, int channel) {
    int32_t peak = 0;
    for (int i = 0; i < kCddaSectorBytes / 4; ++i) {
        const int16_t v = (int16_t)(sector[4 * i + 2 * channel] | sector[4 * i + 2 * channel + 1] << 8);
        peak = std::max(peak, std::abs((int32_t)v));
    }
    // A sample of -32768 has the magnitude 32768, which would spill into bit 15, where the report
    // puts the channel.
    return std::min(peak, 0x7FFF);
}

void play_buffered(uint8_t* sector) {
    int16_t frames[2 * 588];
    std::memcpy(frames, sector, sizeof frames);
    // Muted sectors still go out as silence, so the SPU input and the counters keep their pace.
    if (d.muted) std::memset(frames, 0, sizeof frames);
    apply_cd_volume(frames, 588);
    send_cd_audio(frames, 588);
    ++d.cdda.pushed;
    ++d.counters.cdda_sectors;
}

void stop_reference_audio(bool lead_out) {
    // Taken before the playing bit is cleared below: an auto-pause still reports playing, the
    // lead-out does not.
    const uint8_t byte = lead_out ? (uint8_t)(d.status & 0x7F) : d.status;
    d.cdda.playing = false;
    d.paused = true;
    d.scdda.startup = d.scdda.buffer = 0;
    d.status &= (uint8_t)~kStatPlaying;
    queue_cdda_irq(kDataEnd, &byte, 1);
}

void source_cdda_sector() {
    SourceCdda& s = d.scdda;
    // The first call after a Play only ends the seek: it looks back for a valid Q, switches
    // seeking to playing and waits one more sector.
    if (s.seeking) {
        s.seeking = 0;
        source_cdda_scan_q(d.cdda.lba - 1, 16, true);
        d.status = (uint8_t)((d.status & 0x3F) | kStatPlaying);
        d.cdda.countdown += kSingleSpeedSector;
        return;
    }
    uint8_t sector[kCddaSectorBytes];
    if (!iso_read_cdda_sector(d.disc, (uint32_t)d.cdda.lba, sector, kCddaSectorBytes))
        refuse_unqualified("[CDROM] Source CDDA sector read failed\n");
    uint8_t q[12];
    const bool fresh = read_q(d.cdda.lba, q);
    if (fresh) {
        std::memcpy(d.last_q, q, sizeof q);
        d.last_q_valid = true;
        s.valid_q = 1;
        // Play without a track number adopts the first track read, so auto-pause has something to
        // compare with.
        if (s.requested_track < 0) s.requested_track = q[1];
    } else if (!d.last_q_valid) {
        refuse_unqualified("[CDROM] Source CDDA without a valid subchannel Q\n");
    }
    const uint8_t* lq = d.last_q;
    // Track 0xAA marks the lead-out. If this sector had no valid Q, the last valid one decides.
    if (lq[1] == 0xAA) return stop_reference_audio(true);
    if ((d.mode & kModeAutoPause) && lq[1] != (uint8_t)s.requested_track) return stop_reference_audio(false);
    // One report per new tens digit of the absolute frame: frames 0x30 to 0x39 give a single
    // report.
    if ((d.mode & kModeReport) && fresh && (q[9] >> 4) != s.tens) {
        s.tens = q[9] >> 4;
        const int channel = q[8] & 1;
        // The channel follows the parity of the absolute second. A right-channel peak of 0x1234
        // becomes 0x9234 and is sent as 0x34, 0x92.
        const int32_t peak = channel_peak(sector, channel) | channel << 15;
        uint8_t r[8] = {d.status, q[1], q[2], 0, 0, 0, (uint8_t)peak, (uint8_t)(peak >> 8)};
        // Odd tens carry the time within the track, marked by 0x80 in the seconds byte, and even
        // tens the absolute time: frame 0x35 gives the first kind, 0x42 the second.
        if (s.tens & 1) {
            r[3] = q[3];
            r[4] = q[4] | 0x80;
            r[5] = q[5];
        } else {
            r[3] = q[7];
            r[4] = q[8];
            r[5] = q[9];
        }
        queue_cdda_irq(kDataReady, r, 8);
    }
    // The first two sectors only fill the buffers; the third plays the first, so sound runs two
    // sectors behind the head. Bit 0x40 of the control byte marks a data track, which is not
    // played.
    if (s.startup < 2)
        ++s.startup;
    else if (!(lq[0] & 0x40))
        play_buffered(s.buffers[s.buffer]);
    // Only after the old contents were played, since the new sector goes into the same buffer.
    std::memcpy(s.buffers[s.buffer], sector, kCddaSectorBytes);
    s.buffer ^= 1;
    d.cdda.track = from_bcd(lq[1]);
    trace('d', (uint32_t)d.cdda.lba, (uint32_t)d.cdda.track);
    ++d.cdda.lba;
    ++s.played;
    d.position = lba_to_msf(d.cdda.lba);
    // Adding keeps the overshoot: a countdown of -300 makes the next sector come 300 cycles
    // sooner, so lateness does not build up.
    d.cdda.countdown += kSingleSpeedSector;
}

} // namespace

void source_cdda_step(uint32_t elapsed) {
    if (!d.models.cdda || !d.cdda.playing) return;
    d.cdda.countdown = (int32_t)std::max<int64_t>((int64_t)d.cdda.countdown - elapsed, INT32_MIN);
    int n = 0;
    // One long step can owe several sectors, and a sector may end playback, so both conditions are
    // tested each time. Up to 63 are made up; the 64th is refused.
    while (d.cdda.playing && d.cdda.countdown <= 0) {
        if (++n >= 64) refuse_unqualified("[CDROM] Source CDDA fell 64 sectors behind\n");
        source_cdda_sector();
    }
}

void source_cdda_present() {
    SourceCdda& s = d.scdda;
    // A queued report or end waits until the guest has cleared the flag register and the hold has
    // passed; until then it stays in its slot.
    if (!s.irq || d.flag || now() < d.ref.ack_hold) return;
    clear_response();
    for (int i = 0; i < s.irq_len; ++i) push_response(s.irq_bytes[i]);
    set_interrupt((uint8_t)s.irq);
    d.irq.cycle = now();
    s.irq = s.irq_len = 0;
    present_interrupt();
}

} // namespace psx::cdrom
