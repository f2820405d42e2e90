// The command processor: the command write path (issue at once, or queue while the flag
// register is busy), the command table with its first responses, and the second
// responses that follow after their delays.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_reference.h"
#include "devices/cdrom/cdrom_timing.h"
#include "machine/seams/debug.h"

namespace psx::cdrom {
namespace {

// GetID's last four bytes: the licence text a licensed North American disc reports.
constexpr uint8_t kLicence[4] = {'S', 'C', 'E', 'A'};
constexpr uint8_t kVersionReply[4] = {0x94, 0x09, 0x19, 0xC0};
constexpr uint8_t kFirmwareVersionReply[4] = {0x97, 0x01, 0x10, 0xC2};
constexpr int64_t kSourceCddaStopSpinning = 33868;
constexpr int64_t kSourceCddaStopIdle = 5000;
// A tenth of a second at the console's 33.8688 MHz clock; the spinning stop above is about a
// millisecond.
constexpr int64_t kSourceCddaMotorOn = 3386880;

Drive& d = g_drive;

// A parameter that was not sent reads as 0, whatever an earlier command left in the buffer.
uint8_t param(int i) { return i < d.params.count ? d.params.bytes[i] : 0; }

void respond_status() {
    push_response(d.status);
    set_interrupt(kAcknowledge);
}

// Arms the one slot for a second response, replacing whatever it held; second_response_step
// delivers it once due. A negative delay counts as 0, since the unsigned conversion would
// otherwise put the response far in the future.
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
    // Never below 1, so GetTN has a valid last track even without a disc.
    return n < 1 ? 1 : n;
}

// The shell-open latch shows bit 4 once after the lid closed.
void clear_shell_latch() {
    if (!d.lid_open && d.shell_open_latch) {
        d.shell_open_latch = false;
        d.status &= (uint8_t)~kStatShellOpen;
    }
}

// All branches share one order: set the bits the reply must show, respond, then clear the
// shell-open bit. Clearing it earlier would hide from the program that the lid had been opened.
void get_stat() {
    const Models& m = d.models;
    const bool disc = has_disc();
    if (m.os262) {
        if (d.lid_open) d.status |= kStatShellOpen;
        respond_status();
        if (m.cold_status && disc)
            d.status &= (uint8_t)~kStatShellOpen;
        else
            clear_shell_latch();
    } else if (m.cold_status) {
        if (!disc)
            d.status |= kStatShellOpen;
        else if (!m.drive)
            d.status |= kStatMotor;
        respond_status();
        if (disc)
            d.status &= (uint8_t)~kStatShellOpen;
        else
            clear_shell_latch();
    } else {
        // No disc shows as shell open, and a disc without the drive model shows the motor on. With
        // both a disc and the drive model the bits are left alone.
        if (!(m.drive && disc)) d.status |= disc ? kStatMotor : kStatShellOpen;
        respond_status();
        clear_shell_latch();
    }
}

void setloc() {
    // With fewer than three parameters the command is acknowledged but the old target stays.
    if (d.params.count < 3) return respond_status();
    const uint8_t m = param(0), s = param(1), f = param(2);
    if (!valid_bcd(m, 0x99) || !valid_bcd(s, 0x59) || !valid_bcd(f, 0x74)) return error_wrong_parameter();
    const Msf target{from_bcd(m), from_bcd(s), from_bcd(f)};
    const int32_t lba = msf_to_lba(target);
    // Distance is measured from the last delivered sector, or from the previous target if none was
    // delivered. From LBA 1000, a target of 1016 is near and 1017 is far. This must run before
    // setloc_lba is overwritten.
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
    if (d.models.cdda) return reference_play();
    if (d.header.state == kHeaderSeekDone) d.header.state = kHeaderNone;
    if (!has_disc()) return error_invalid_command();
    // The track arrives in BCD; none, or 0, means play from the Setloc target.
    const int track = d.params.count > 0 ? from_bcd(param(0)) : 0;
    if (!start_cdda_playback(track)) {
        // An explicit track that cannot play is an error. A failed play from the Setloc position
        // is still acknowledged, with the read stopped and Playing shown in the status.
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
    // The status is pushed before start_read_stream, so the acknowledge describes the drive as it
    // was before the new stream. The motor bit is added to the reply only, not to d.status.
    push_response(d.models.reference_read() ? d.status : (uint8_t)(d.status | kStatMotor));
    set_interrupt(kAcknowledge);
    start_read_stream(command);
}

void motor_on() {
    if (d.status & kStatMotor) return error_already_spinning();
    // Sent before the motor bit is set, so the first response still shows the motor off. The CD-DA
    // model sets the bit right afterwards; the others wait for the second response.
    respond_status();
    if (d.models.cdda) {
        d.status |= kStatMotor;
        d.paused = false;
        reset_cd_audio_input();
        d.scdda.irq = d.scdda.irq_len = 0;
        timing_note(WindowTotal::Motor, kSourceCddaMotorOn);
        return second_response_after(kMotorOn, kSourceCddaMotorOn);
    }
    const int32_t delay = motor_delay_cycles();
    timing_note(WindowTotal::Motor, delay);
    second_response_after(kMotorOn, delay);
}

void stop() {
    // Kept because the CD-DA model replies with the status from before the stop, and its delay
    // depends on whether the motor was turning then.
    const uint8_t before = d.status;
    if (d.models.os27 && d.models.drive) head_stop();
    d.paused = false;
    stop_streams();
    source_cdda_clear();
    reset_xa_stream();
    reset_cd_audio_input();
    // The mask clears the top three bits, the read, seek and play activity. The motor bit survives
    // here; without the CD-DA model it falls only with the second response.
    d.status &= 0x1F;
    int64_t delay;
    if (d.models.cdda) {
        push_response(before);
        set_interrupt(kAcknowledge);
        d.status &= (uint8_t)~kStatMotor;
        delay = (before & kStatMotor) ? kSourceCddaStopSpinning : kSourceCddaStopIdle;
    } else {
        respond_status();
        delay = motor_delay_cycles();
    }
    timing_note(WindowTotal::Stop, delay);
    second_response_after(kStop, delay);
}

// Models whose pause costs follow the reference formula.
bool reference_pause_model() { return d.models.reference_read() || d.models.cdda; }

void reference_clock_pause() {
    const uint8_t before = d.status;
    // The delay and the audio test are taken first, because halting the streams clears the state
    // they describe: stop_cdda_playback resets d.cdda.playing.
    const int32_t delay = source_pause_complete_delay_cycles();
    const bool audio = d.models.cdda && d.cdda.playing;
    halt_read_stream();
    d.read.command = 0;
    source_cdda_clear();
    d.paused = true;
    stop_cdda_playback();
    // A pause of CD-DA under that model leaves the XA stream and the SPU's CD input untouched.
    if (!audio) {
        reset_xa_stream();
        reset_cd_audio_input();
    }
    d.status &= 0x1F;
    // The reply carries the status from before the pause, activity bits included, whereas pause()
    // below replies after clearing them.
    push_response(before);
    set_interrupt(kAcknowledge);
    timing_note(WindowTotal::Pause, delay);
    second_response_after(kPause, delay);
}

void pause() {
    if (d.models.clock) return reference_clock_pause();
    // Computed before stop_streams, which zeroes the read delay and ends the read.
    const int32_t delay =
        reference_pause_model() ? source_pause_complete_delay_cycles() : pause_complete_delay_cycles();
    timing_note(WindowTotal::Pause, delay);
    d.paused = true;
    // Records the last delivered sector as the drive's position. It has to come before
    // stop_streams, which clears the reading flag tested here.
    if (d.read.reading && d.read.sectors_delivered && d.delivered_lba >= 0) d.position = lba_to_msf(d.delivered_lba);
    stop_streams();
    reset_xa_stream();
    reset_cd_audio_input();
    d.status &= 0x1F;
    respond_status();
    second_response_after(kPause, delay);
}

void init() {
    if (d.models.clock) return reference_init();
    d.paused = has_disc();
    stop_streams();
    reset_cd_audio_input();
    reset_xa_stream();
    d.status = has_disc() ? kStatMotor : kStatShellOpen;
    respond_status();
    second_response_after(kInit, kInitDelay);
}

void set_filter() {
    // Both values are needed; otherwise the filter stays as it was and the command is still
    // acknowledged. A new filter drops the XA stream, whose decoder history belongs to the old
    // channel.
    if (d.params.count >= 2) {
        d.filter_file = param(0);
        d.filter_channel = param(1);
        reset_xa_stream();
    }
    respond_status();
}

void set_mode() {
    // While CD-DA plays under its model, the mode changes without resetting the audio input, which
    // the branch below does whenever the XA bit is off.
    if (d.params.count > 0 && d.models.cdda && d.cdda.playing) {
        if (param(0) & kModeDoubleSpeed) refuse_unqualified("[CDROM] Source CDDA double speed unqualified\n");
        d.mode = param(0);
    } else if (d.params.count > 0) {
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
    // The header describes a delivered sector, so it cannot be given during a seek or CD-DA play,
    // nor after a seek until a sector has replaced it.
    if ((d.status & (kStatSeeking | kStatPlaying)) || d.header.state == kHeaderSeekDone ||
        d.header.state == kHeaderNone)
        return error_not_ready();
    push_position(d.delivered_lba >= 0 ? d.delivered_lba : msf_to_lba(d.position));
    push_response(d.header.mode ? d.header.mode : 2);
    for (uint8_t b : d.header.subheader) push_response(b);
    set_interrupt(kAcknowledge);
}

// GetlocP under the reference models: the subchannel as the core last read it, else the
// head's idea of where it is.
bool reference_getloc_p() {
    const Models& m = d.models;
    if (!(m.reference_read() || m.cdda || m.drive)) return false;
    if (m.cdda && d.last_q_valid && d.cdda.playing) {
        // The ten Q bytes are control, track, index, relative time, a zero and absolute time.
        // Skipping bytes 0 and 6 leaves the eight GetlocP returns.
        for (int i : {1, 2, 3, 4, 5, 7, 8, 9}) push_response(d.last_q[i]);
        set_interrupt(kAcknowledge);
        return true;
    }
    int32_t lba;
    const int32_t here = msf_to_lba(d.position);
    const bool seeking = (d.status & kStatSeeking) != 0;
    if (d.read.reading) {
        // With the drive or pipeline model a read at LBA 1000 reports 1001, or 1000 while still
        // seeking. Under the clock model the extra sector returns once the remaining delay is no
        // longer than one sector's.
        lba = (m.drive || m.pipeline) ? here + 1 - (seeking ? 1 : 0) : here;
        if (m.clock && seeking && sector_delay_cycles() >= d.read.delay) ++lba;
    } else if (m.drive && (head_update(), d.head.reported >= 0)) {
        lba = d.head.reported;
    } else if (d.header.state == kHeaderSeekDone) {
        lba = here;
    } else {
        lba = d.delivered_lba >= 0 ? d.delivered_lba : here;
    }
    push_response(0x01);
    push_response(0x01);
    // The 150 taken off cancels the lead-in of MSF addresses. LBA 300 gives a relative time of
    // 00:04:00 and an absolute one of 00:06:00.
    push_position(std::max(0, lba) - 150);
    push_position(lba);
    set_interrupt(kAcknowledge);
    return true;
}

void getloc_p() {
    // CD-DA without its own model skips the reference answer, because the playing track and sector
    // are known here.
    if ((!d.cdda.playing || d.models.cdda) && reference_getloc_p()) return;
    int track = 1;
    int32_t start = 0, lba;
    if (d.cdda.playing) {
        track = d.cdda.track;
        start = (int32_t)iso_cdda_track_start_lba(d.disc, track);
        lba = d.cdda.lba;
    } else {
        // The last delivered sector is reported only when no read runs, no seek has just finished,
        // and the stream is paused or has delivered nothing. Otherwise d.position is used.
        const bool at_delivered =
            !d.read.reading && (!d.read.sectors_delivered || d.paused) && d.header.state != kHeaderSeekDone;
        lba = at_delivered ? d.delivered_lba : msf_to_lba(d.position);
    }
    // In a track's pregap the relative time stays at zero.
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
    // Track 0 and 0xAA both ask for the end of the disc. 0xAA must be handled before the BCD
    // check, which would reject it.
    if (p == 0 || p == 0xAA) {
        lba = (int32_t)iso_cdda_sector_count(d.disc);
    } else {
        // A track the disc does not have has no start to report.
        if (!valid_bcd(p, 0x99) || from_bcd(p) > last_track()) return error_wrong_parameter();
        lba = (int32_t)iso_cdda_track_start_lba(d.disc, from_bcd(p));
    }
    // The reply has no frame, so the time is cut to whole seconds: a start at LBA 1000 is 00:15:25
    // and reports 00:15.
    const Msf m = lba_to_msf(lba);
    push_response(d.status);
    push_response(to_bcd(m.minute));
    push_response(to_bcd(m.second));
    set_interrupt(kAcknowledge);
}

void seek(uint8_t command) {
    if (!has_disc()) {
        // The error bits go into the reply alone; d.status keeps its value.
        push_response(d.status | 0x05);
        return set_interrupt(kError);
    }
    // Worked out while d.position still holds the starting point; further down it becomes the
    // target.
    const int32_t delay = d.models.explicit_seek ? explicit_seek_delay_cycles(command) : seek_delay_cycles();
    timing_note(WindowTotal::Seek, delay);
    // The acknowledge goes out before the seeking bit is set. The bit then stays up until
    // complete_seek clears it.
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
        for (uint8_t b : d.models.firmware ? kFirmwareVersionReply : kVersionReply) push_response(b);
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
    second_response_after(kReadTOC, d.models.toc_seek ? toc_seek_delay_cycles() : kReadTocDelay);
}

// Drive models that have not finished spinning up after the lid closed answer most
// commands with an error.
bool refused_during_spin_up(uint8_t command) {
    // True means an error response has already been given, and issue() must not run the command.
    // Nothing is refused while the lid is open or when no spin-up deadline is set.
    const Models& m = d.models;
    if (!m.spins_up() || d.lid_open || d.tray.deadline <= 0) return false;
    if (m.os262) {
        // This model refuses Stop alone; the table below is not consulted.
        if (command != kStop) return false;
        error_not_ready();
        return true;
    }
    if (!m.os242 && !m.os27) return false;
    switch (command) {
        case kGetStat:
        case kSetloc:
        case kInit:
        case kMute:
        case kDemute:
        case kSetFilter:
        case kSetMode:
        case kGetParam:
        case kTest:
        case kReadTOC: return false;
        case kSetSession:
        case kSetClock:
        case kGetClock:
        case kReset:
        case kGetQ: error_invalid_command(); return true;
        default:
            // Numbers from 1 to 30 are real commands that the drive cannot serve yet; any other
            // number is invalid at all times.
            if (command < 1 || command > 30)
                error_invalid_command();
            else
                error_not_ready();
            return true;
    }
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
        // Muting leaves playback running: play_cdda_sector sends zeros, but the position and
        // reports advance.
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

// Commands that only report: a title polls them while a seek or read settles, so they
// leave a pending second response alone (on the console it still arrives).
bool only_reports(uint8_t command) {
    switch (command) {
        case kGetStat:
        case kGetParam:
        case kGetlocL:
        case kGetlocP:
        case kGetTN:
        case kGetTD:
        case kTest: return true;
        default: return false;
    }
}

void issue(uint8_t command) {
    complete_explicit_seek_step();
    if (command == kPlay) play_record_clear();
    trace('C', command, 0);
    psx::machine_debug_seams.event_ring_record_aux(9, 17, command);
    // A command that does more than report cancels the waiting second response. A Pause issued
    // during a SeekL, for example, means the seek's completion never arrives.
    if (d.second.pending && !only_reports(command)) {
        trace('X', d.second.command, 0);
        d.second = SecondResponse{};
    }
    // The parameters are copied for the command log, which is written after the command has run
    // and the count has been reset.
    uint8_t params[kFifoBytes];
    const int count = d.params.count;
    std::memcpy(params, d.params.bytes, sizeof params);
    // The old response goes before the command runs, so the reply holds just the bytes this
    // command pushes.
    clear_response();
    if (d.models.clock && reference_reset_running() && !d.models.drive && command != kGetStat && command != kInit)
        refuse_unqualified("[CDROM] Source command during drive reset is unqualified\n");
    if (!refused_during_spin_up(command)) run(command);
    d.params.count = 0;
    // Traces a response whose interrupt type is masked by the enable register.
    if (d.flag && !(d.enable & d.flag & 7)) trace('f', d.flag, 0);
    present_interrupt();
    record_command('C', command, params, count);
    bisect_log("ISSUE", command);
}

// The second response of a completed seek.
void complete_seek(uint8_t command) {
    const Models& m = d.models;
    const bool reference = m.reference_read() || m.cdda || m.drive;
    d.status &= 0x1F;
    // SeekDone makes GetlocP report the target and GetlocL fail. The clock model records no header
    // at all, which also fails GetlocL.
    d.header.state = m.clock ? kHeaderNone : kHeaderSeekDone;
    d.far_setloc = false;
    if (!(reference && m.drive)) d.setloc_pending = false;
    if (reference && m.cdda && command == kSeekP) source_cdda_scan_q(d.setloc_lba - 1, 16, true);
    complete_seek_with_drive(command);
}

void complete_get_id() {
    if (!has_disc()) {
        // Without a disc the answer is two bytes and an error; with one it is eight bytes, the
        // last four being the licence text.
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
    // A second response that is already due gets its chance first, because issuing the new command
    // could cancel it.
    second_response_step();
    // The clock model queues every command, even with the flag clear, so that its transfer time is
    // simulated. Other models queue only while the flag is set.
    if (d.models.clock) {
        if ((command == kForward || command == kBackward) && d.models.cdda)
            refuse_unqualified("[CDROM] Source CDDA scan commands unqualified\n");
        if (command == kPlay && !d.models.cdda)
            refuse_unqualified("[CDROM] Source clock CDDA Play seek is not qualified\n");
    } else if (!d.flag) {
        return issue(command);
    }
    // There is one slot: a command written while another waits replaces it, parameters included.
    // The parameter count is then zeroed so the next command starts with none.
    d.queue.command = command;
    d.queue.count = d.params.count;
    std::memcpy(d.queue.params, d.params.bytes, sizeof d.queue.params);
    d.params.count = 0;
    d.queue.busy = true;
    if (d.models.clock) {
        d.ref.start_cycle = now() + (uint64_t)(kCommandStart + draw_command_jitter());
        // Phase -1 means the transfer has not begun; reference_queue_step moves it to 0 once the
        // start cycle is reached.
        d.ref.phase = -1;
        d.ref.params_left = d.queue.count;
    }
    trace('Q', command, 0);
    record_command('Q', command, d.queue.params, d.queue.count);
    bisect_log("QUEUE", command);
}

// Walks the queued command through its simulated transfer. A command with two parameters waits for
// its start, then twice kParameterCycles, then kCommandIssue, and only then runs. Each wait counts
// from the cycle at which this step ran, so late service moves the rest back. Nothing advances
// while the flag is set or the acknowledge hold lasts.
void reference_queue_step() {
    RefTiming& r = d.ref;
    while (d.queue.busy && !d.flag) {
        const uint64_t t = now();
        if (t < r.start_cycle || t < r.ack_hold) return;
        if (r.phase < 0) r.phase = 0;
        if (r.phase == 0) {
            if (r.params_left > 0) {
                --r.params_left;
                r.start_cycle = t + kParameterCycles;
            } else {
                r.phase = 1;
                r.start_cycle = t + kCommandIssue;
            }
            continue;
        }
        r.phase = 0;
        std::memcpy(d.params.bytes, d.queue.params, sizeof d.params.bytes);
        d.params.count = d.queue.count;
        const uint8_t command = d.queue.command;
        // The slot is emptied before issue(), which reads the command's parameters from d.params.
        d.queue = QueuedCommand{};
        issue(command);
        return;
    }
}

// Runs the waiting command at once when the flag is clear, without the transfer steps above.
void release_queued_command() {
    if (!d.queue.busy || d.flag) return;
    std::memcpy(d.params.bytes, d.queue.params, sizeof d.params.bytes);
    d.params.count = d.queue.count;
    const uint8_t command = d.queue.command;
    d.queue = QueuedCommand{};
    issue(command);
}

void second_response_step() {
    if (!second_response_due()) return;
    if (d.models.drive && d.second.command == kInit && reference_reset_running()) {
        // Init cannot complete before the drive's reset has ended. The response is rearmed for the
        // reset's end, but at least 256 cycles ahead.
        d.second.due = std::max<uint64_t>(now() + 256, d.ref.reset_end);
        return;
    }
    complete_explicit_seek_step();
    if (d.flag) return; // waits for the acknowledgement
    if (d.models.clock && now() < d.ref.ack_hold) return;
    const uint8_t command = d.second.command;
    // Taken out of the slot before the handlers run, so a response that one of them arms is not
    // wiped afterwards.
    d.second = SecondResponse{};
    clear_response();
    switch (command) {
        case kMotorOn:
            d.status |= kStatMotor;
            push_response(d.status);
            set_interrupt(kComplete);
            break;
        case kStop:
            // Clears the motor bit along with the three activity bits, so the completion shows the
            // disc stopped.
            d.status &= 0x1D;
            push_response(d.status);
            set_interrupt(kComplete);
            break;
        case kPause:
            // The read bit is masked in the reply only; d.status is not changed.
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
            // Runs before the status is pushed, so the completion no longer shows the seeking bit.
            complete_seek(command);
            push_response(d.status);
            set_interrupt(kComplete);
            break;
        case kGetID: complete_get_id(); break;
        case kReadN:
        case kReadS:
            // False ends the step here, with no interrupt presented; the slot has already been
            // emptied.
            if (!complete_restored_read()) return;
            break;
        // ReadTOC completes here with a plain status.
        default:
            push_response(d.status);
            set_interrupt(kComplete);
            break;
    }
    present_interrupt();
    bisect_log("DONE", command);
}

} // namespace psx::cdrom
