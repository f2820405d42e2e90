// The command processor: the command write path (issue at once, or queue while the flag
// register is busy), the command table with its first responses, and the second
// responses that follow after their delays.
#include <cstring>
#include <initializer_list>

#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_timing.h"
#include "machine/seams/debug.h"

namespace psx::cdrom {
namespace {

// GetID's last four bytes: the licence text a licensed North American disc reports.
constexpr uint8_t kLicence[4] = {'S', 'C', 'E', 'A'};
constexpr uint8_t kVersionReply[4] = {0x94, 0x09, 0x19, 0xC0};

Drive& d = g_drive;

uint8_t param(int i) { return i < d.params.count ? d.params.bytes[i] : 0; }

void respond_status() {
    push_response(d.status);
    set_interrupt(kAcknowledge);
}

void second_response_after(uint8_t command, int64_t delay) {
    d.second.command = command;
    d.second.pending = true;
    d.second.due = now() + (uint64_t)(delay > 0 ? delay : 0);
    d.second_armed = 1;
}

void stop_streams() {
    stop_read_stream();
    d.read.reading = false;
    d.read.delay = 0;
    d.read.deadline = 0;
    stop_cdda_playback();
}

void push_position(int32_t lba) {
    const Msf m = lba_to_msf(lba);
    push_response(to_bcd(m.minute));
    push_response(to_bcd(m.second));
    push_response(to_bcd(m.frame));
}

int last_track() {
    if (!d.disc) return 1;
    const int n = iso_cdda_track_count(d.disc);
    return n < 1 ? 1 : n;
}

void get_stat() {
    d.status |= has_disc() ? kStatMotor : kStatShellOpen;
    respond_status();
    if (!d.lid_open && d.shell_open_latch) {
        d.shell_open_latch = false;
        d.status &= (uint8_t)~kStatShellOpen;
    }
}

void setloc() {
    if (d.params.count < 3) return respond_status();
    const uint8_t m = param(0), s = param(1), f = param(2);
    if (!valid_bcd(m, 0x99) || !valid_bcd(s, 0x59) || !valid_bcd(f, 0x74)) return error_wrong_parameter();
    const Msf target{from_bcd(m), from_bcd(s), from_bcd(f)};
    const int32_t lba = msf_to_lba(target);
    const int32_t from = d.delivered_lba >= 0 ? d.delivered_lba : d.setloc_lba;
    d.far_setloc = (int64_t)lba - from > 16 || (int64_t)from - lba > 16;
    d.setloc = target;
    d.setloc_lba = lba;
    d.setloc_pending = true;
    ++d.stream_generation;
    warm_route_on_setloc(lba);
    respond_status();
}

void play() {
    if (d.header.state == kHeaderSeekDone) d.header.state = kHeaderNone;
    if (!has_disc()) return error_invalid_command();
    const int track = d.params.count > 0 ? from_bcd(param(0)) : 0;
    if (!start_cdda_playback(track)) {
        if (track != 0) return error_wrong_parameter();
        stop_read_stream();
        d.read.reading = false;
        d.status = (uint8_t)((d.status & 0x1F) | kStatPlaying | kStatMotor);
    }
    respond_status();
}

void read(uint8_t command) {
    if (!has_disc()) return error_invalid_command();
    if (reject_audio_disc_data_read()) return;
    if (read_continues_current_stream()) return;
    push_response(d.status | kStatMotor);
    set_interrupt(kAcknowledge);
    start_read_stream(command);
}

void motor_on() {
    if (d.status & kStatMotor) return error_already_spinning();
    respond_status();
    second_response_after(kMotorOn, motor_delay_cycles());
}

void stop() {
    d.paused = false;
    stop_streams();
    reset_xa_stream();
    reset_cd_audio_input();
    d.status &= 0x1F;
    respond_status();
    second_response_after(kStop, motor_delay_cycles());
}

void pause() {
    const int32_t delay = pause_complete_delay_cycles();
    d.paused = true;
    if (d.read.reading && d.read.sectors_delivered && d.delivered_lba >= 0) d.position = lba_to_msf(d.delivered_lba);
    stop_streams();
    reset_xa_stream();
    reset_cd_audio_input();
    d.status &= 0x1F;
    respond_status();
    second_response_after(kPause, delay);
}

void init() {
    d.paused = has_disc();
    stop_streams();
    reset_cd_audio_input();
    reset_xa_stream();
    d.status = has_disc() ? kStatMotor : kStatShellOpen;
    respond_status();
    second_response_after(kInit, kInitDelay);
}

void set_filter() {
    if (d.params.count >= 2) {
        d.filter_file = param(0);
        d.filter_channel = param(1);
        reset_xa_stream();
    }
    respond_status();
}

void set_mode() {
    if (d.params.count > 0) {
        d.mode = param(0);
        if (!(d.mode & kModeXaAdpcm)) {
            reset_xa_stream();
            reset_cd_audio_input();
        }
    }
    respond_status();
}

void get_param() {
    for (uint8_t b : {d.status, d.mode, (uint8_t)0, d.filter_file, d.filter_channel}) push_response(b);
    set_interrupt(kAcknowledge);
}

void getloc_l() {
    if ((d.status & (kStatSeeking | kStatPlaying)) || d.header.state == kHeaderSeekDone ||
        d.header.state == kHeaderNone)
        return error_not_ready();
    push_position(d.delivered_lba >= 0 ? d.delivered_lba : msf_to_lba(d.position));
    push_response(d.header.mode ? d.header.mode : 2);
    for (uint8_t b : d.header.subheader) push_response(b);
    set_interrupt(kAcknowledge);
}

void getloc_p() {
    int track = 1;
    int32_t start = 0, lba;
    if (d.cdda.playing) {
        track = d.cdda.track;
        start = (int32_t)iso_cdda_track_start_lba(d.disc, track);
        lba = d.cdda.lba;
    } else {
        const bool at_delivered =
            !d.read.reading && (!d.read.sectors_delivered || d.paused) && d.header.state != kHeaderSeekDone;
        lba = at_delivered ? d.delivered_lba : msf_to_lba(d.position);
    }
    const int32_t relative = lba - start > 0 ? lba - start : 0;
    push_response(to_bcd((uint32_t)track % 100));
    push_response(0x01);
    push_position(relative - 150);
    push_position(lba);
    set_interrupt(kAcknowledge);
}

void get_tn() {
    push_response(d.status);
    push_response(0x01);
    push_response(to_bcd((uint32_t)last_track() % 100));
    set_interrupt(kAcknowledge);
}

void get_td() {
    if (!has_disc()) return error_not_ready();
    const uint8_t p = param(0);
    int32_t lba;
    if (p == 0 || p == 0xAA) {
        lba = (int32_t)iso_cdda_sector_count(d.disc);
    } else {
        // A track the disc does not have has no start to report.
        if (!valid_bcd(p, 0x99) || from_bcd(p) > last_track()) return error_wrong_parameter();
        lba = (int32_t)iso_cdda_track_start_lba(d.disc, from_bcd(p));
    }
    const Msf m = lba_to_msf(lba);
    push_response(d.status);
    push_response(to_bcd(m.minute));
    push_response(to_bcd(m.second));
    set_interrupt(kAcknowledge);
}

void seek(uint8_t command) {
    if (!has_disc()) {
        push_response(d.status | 0x05);
        return set_interrupt(kError);
    }
    const int32_t delay = seek_delay_cycles();
    respond_status();
    ++d.stream_generation;
    stop_read_stream();
    d.read.reading = false;
    d.read.delay = 0;
    d.read.deadline = 0;
    reset_xa_stream();
    reset_cd_audio_input();
    stop_cdda_playback();
    d.position = d.setloc;
    if (d.header.state == kHeaderSeekDone) d.header.state = kHeaderNone;
    d.paused = false;
    d.status = (uint8_t)((d.status & 0x1F) | kStatSeeking | kStatMotor);
    second_response_after(command, delay);
}

void test() {
    if (d.params.count > 0 && param(0) == 0x20) {
        for (uint8_t b : kVersionReply) push_response(b);
    } else if (d.params.count > 0 && param(0) == 0x05) {
        push_response(0x00);
        push_response(0x00);
    } else {
        push_response(d.status);
    }
    set_interrupt(kAcknowledge);
}

void get_id() {
    respond_status();
    second_response_after(kGetID, kGetIdDelay);
}

void read_toc() {
    if (d.header.state == kHeaderSeekDone) d.header.state = kHeaderNone;
    respond_status();
    second_response_after(kReadTOC, kReadTocDelay);
}

void run(uint8_t command) {
    switch (command) {
        case kGetStat: return get_stat();
        case kSetloc: return setloc();
        case kPlay: return play();
        case kReadN:
        case kReadS: return read(command);
        case kMotorOn: return motor_on();
        case kStop: return stop();
        case kPause: return pause();
        case kInit: return init();
        case kMute: d.muted = true; return respond_status();
        case kDemute: d.muted = false; return respond_status();
        case kSetFilter: return set_filter();
        case kSetMode: return set_mode();
        case kGetParam: return get_param();
        case kGetlocL: return getloc_l();
        case kGetlocP: return getloc_p();
        case kGetTN: return get_tn();
        case kGetTD: return get_td();
        case kSeekL:
        case kSeekP: return seek(command);
        case kTest: return test();
        case kGetID: return get_id();
        case kReadTOC: return read_toc();
        default: return error_invalid_command(); // Forward, Backward, SetSession, clocks, Reset, GetQ, 0, > 0x1E
    }
}

void issue(uint8_t command) {
    if (command == kPlay) play_record_clear();
    trace('C', command, 0);
    event_ring_record_aux(9, 17, command);
    if (d.second.pending) {
        trace('X', d.second.command, 0);
        d.second = SecondResponse{};
    }
    clear_response();
    run(command);
    d.params.count = 0;
    if (d.flag && !(d.enable & d.flag & 7)) trace('f', d.flag, 0);
    present_interrupt();
    record_command('C', command);
    bisect_log("ISSUE", command);
}

// The second response of a completed seek.
void complete_seek() {
    d.status &= 0x1F;
    d.header.state = kHeaderSeekDone;
    d.far_setloc = false;
    d.setloc_pending = false;
}

void complete_get_id() {
    if (!has_disc()) {
        push_response(d.status | kStatIdError);
        push_response(0x80);
        set_interrupt(kError);
        return;
    }
    for (uint8_t b : {d.status, (uint8_t)0x00, (uint8_t)0x20, (uint8_t)0x00}) push_response(b);
    for (uint8_t b : kLicence) push_response(b);
    set_interrupt(kComplete);
}

} // namespace

void write_command(uint8_t command) {
    second_response_step();
    if (!d.flag) return issue(command);
    d.queue.command = command;
    d.queue.count = d.params.count;
    std::memcpy(d.queue.params, d.params.bytes, sizeof d.queue.params);
    d.params.count = 0;
    d.queue.busy = true;
    trace('Q', command, 0);
    record_command('Q', command);
    bisect_log("QUEUE", command);
}

void release_queued_command() {
    if (!d.queue.busy || d.flag) return;
    std::memcpy(d.params.bytes, d.queue.params, sizeof d.params.bytes);
    d.params.count = d.queue.count;
    const uint8_t command = d.queue.command;
    d.queue = QueuedCommand{};
    issue(command);
}

void second_response_step() {
    if (!d.second.pending || now() < d.second.due) return;
    if (d.flag) return; // waits for the acknowledgement
    const uint8_t command = d.second.command;
    d.second = SecondResponse{};
    clear_response();
    switch (command) {
        case kMotorOn:
            d.status |= kStatMotor;
            push_response(d.status);
            set_interrupt(kComplete);
            break;
        case kStop:
            d.status &= 0x1D;
            push_response(d.status);
            set_interrupt(kComplete);
            break;
        case kPause:
            push_response(d.status & 0xDF);
            set_interrupt(kComplete);
            break;
        case kInit:
            d.header.state = kHeaderNone;
            push_response(d.status);
            set_interrupt(kComplete);
            break;
        case kSeekL:
        case kSeekP:
            complete_seek();
            push_response(d.status);
            set_interrupt(kComplete);
            break;
        case kGetID: complete_get_id(); break;
        case kReadN:
        case kReadS:
            if (!complete_restored_read()) return;
            break;
        default:
            push_response(d.status);
            set_interrupt(kComplete);
            break;
    }
    present_interrupt();
    bisect_log("DONE", command);
}

} // namespace psx::cdrom
