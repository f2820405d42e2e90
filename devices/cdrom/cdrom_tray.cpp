// The lid and its timing, disc swaps (the roster of a multi-disc title, a disc from
// outside it, input-route events) and the provisional disc of a save-state restore.
#include <cstdio>
#include <cstring>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_reference.h"
#include "devices/seams/savestate.h"
#include "machine/seams/netplay.h"

namespace psx::cdrom {
namespace {

Drive& d = g_drive;

constexpr int64_t kTrayCycle = 67737600; // two seconds open
constexpr uint8_t kLidOpenCode = 0x08;
constexpr uint8_t kLidOpenStatus = 0x11;
constexpr int64_t kSpinUp = 33868800; // a drive model spins up for a second after the lid closes

// The status a drive model shows while its lid opens.
uint8_t lid_open_status() {
    if (d.models.os262 || d.models.os242) return (uint8_t)((d.status & kStatMotor) | 0x14);
    if (d.models.os27) return kStatShellOpen;
    return kLidOpenStatus;
}

bool netplay_active() { return psx::netplay_seams.active() != 0; }

// A new image in the drive: nothing read before it counts any more.
void forget_the_old_disc() {
    clear_sector_buffer();
    d.delivered_lba = kNoLba;
    d.delivered.length = 0;
    ++d.stream_generation;
    d.setloc_lba = kNoLba;
}

void open_lid_until_told() {
    if (d.models.tray) {
        // The reference tray model hears of it at the next port access or step.
        d.lid_open = true;
        d.shell_open_latch = true;
        d.tray.notice = true;
        d.tray.deadline = -1;
        return;
    }
    if (d.models.drive) head_stop();
    silent_read_close();
    stop_everything_for_tray();
    reset_cd_audio_input();
    d.status = lid_open_status();
    d.data_ready = DataReadyRecord{};
    d.lid_open = true;
    d.shell_open_latch = true;
    d.tray.deadline = -1;
    if (d.models.os242 || d.models.os27) d.second = SecondResponse{};
    if (!d.models.os27) {
        d.tray.irq_pending = true;
        present_lid_open_irq_if_ready();
    }
    trace('O', 0, 0);
}

// A drive model closes its lid with the motor off and spins up for a second.
void start_spin_up() {
    if (!d.models.spins_up()) return;
    d.status &= 0x18;
    d.tray.deadline = (int64_t)now() + kSpinUp;
}

int route_tray_close() {
    if (!d.lid_open || !d.disc) return 0;
    d.lid_open = false;
    d.tray.notice = false;
    d.tray.deadline = 0;
    d.status = (uint8_t)((d.status & (d.models.os262 ? 0x08 : 0x0C)) | 0x12);
    start_spin_up();
    trace('C', iso_sector_count(d.disc), 0);
    return 1;
}

void write_message(char* buf, uint32_t size, const char* text) {
    if (buf && size) std::snprintf(buf, size, "%s", text);
}

} // namespace

void stop_everything_for_tray() {
    halt_read_stream();
    stop_cdda_playback();
    reset_xa_stream();
    if (d.models.clock) {
        source_cdda_clear();
        d.paused = true;
    }
}

void process_source_lid_notice() {
    if (!d.tray.notice) return;
    d.tray.notice = false;
    const bool busy = d.read.reading || d.cdda.playing || (d.status & kStatSeeking) || d.paused;
    const bool answered = d.second.pending;
    head_stop();
    silent_read_close();
    stop_everything_for_tray();
    reset_cd_audio_input();
    d.data_ready = DataReadyRecord{};
    d.status = kStatShellOpen;
    d.paused = false;
    d.second = SecondResponse{};
    if (busy || answered) {
        d.tray.irq_pending = true;
        d.tray.notice_byte = busy ? 0x16 : 0x14;
    }
    present_lid_open_irq_if_ready();
}

void begin_tray_open_cycle() {
    silent_read_close();
    stop_everything_for_tray();
    reset_cd_audio_input();
    d.status = kLidOpenStatus;
    d.tray.deadline = (int64_t)now() + kTrayCycle;
    d.lid_open = true;
    d.shell_open_latch = true;
    d.tray.irq_pending = true;
    present_lid_open_irq_if_ready();
    trace('O', (uint32_t)kTrayCycle, 0);
}

void present_lid_open_irq_if_ready() {
    if (!d.tray.irq_pending || d.flag) return;
    if (d.models.tray && d.models.clock && now() < d.ref.ack_hold) return;
    d.status = lid_open_status();
    clear_response();
    push_response(d.models.tray ? d.tray.notice_byte : d.status);
    push_response(kLidOpenCode);
    set_interrupt(kError);
    present_interrupt();
    d.tray.irq_pending = false;
    d.tray.notice_byte = 0;
    if (d.models.os242) d.status = kStatShellOpen;
}

void process_lid_state() {
    if (!lid_state_pending()) return;
    if (d.models.spins_up() && !d.lid_open && d.tray.deadline > 0 && (int64_t)now() >= d.tray.deadline) {
        d.tray.deadline = 0;
        d.status |= kStatMotor;
        clear_sector_buffer();
        d.delivered_lba = kNoLba;
        head_update();
        d.head.goal_valid = false;
        d.head.goal = d.head.pos;
        d.head.step = -1;
    }
    present_lid_open_irq_if_ready();
    if (d.tray.irq_pending || !d.lid_open || d.tray.deadline < 0 || (int64_t)now() < d.tray.deadline) return;
    close_lid();
}

void close_lid() {
    d.lid_open = false;
    d.tray.deadline = 0;
    const uint8_t keep = d.models.os262 ? 0x1A : 0x1E;
    d.status = (uint8_t)((d.status & keep) | kStatShellOpen | (d.disc ? kStatMotor : 0));
    start_spin_up();
    trace('w', d.disc ? 1 : 0, 0);
}

} // namespace psx::cdrom

using namespace psx::cdrom;

extern "C" {

// The drive itself opens and closes the lid on the disc it holds. The lid is mechanical: it
// closes whether or not the guest has taken the lid-open interrupt, which a guest that never
// acknowledges its last CD interrupt would hold back for ever. An interrupt not yet presented
// then goes; the shell-open bit still shows the opening at the next GetStat.
void debug_force_cd_reinsert(void) {
    begin_tray_open_cycle();
    g_drive.tray.irq_pending = false;
    close_lid();
}

void cdrom_disc_roster_set(const char* const* paths, int n, int selected) {
    DiscRoster& r = g_drive.roster;
    r.count = 0;
    r.selected = 0;
    if (!paths || n < 1) return;
    for (int i = 0; i < n && i < kRosterSlots; ++i) {
        const char* p = paths[i];
        if (!p) continue;
        const size_t len = std::strlen(p);
        if (len >= (size_t)kRosterPathBytes) continue; // never cut a path
        std::memcpy(r.paths[r.count], p, len + 1);
        ++r.count;
    }
    if (selected >= 1 && selected <= r.count) r.selected = selected;
}

int cdrom_disc_roster_count(void) { return g_drive.roster.count; }

const char* cdrom_disc_roster_path(int disc) {
    const DiscRoster& r = g_drive.roster;
    return disc >= 1 && disc <= r.count ? r.paths[disc - 1] : nullptr;
}

int cdrom_disc_selected(void) { return g_drive.roster.selected; }

int cdrom_disc_select(int disc) {
    psx_devices_note_change(); // the host swaps discs between register accesses
    Drive& d = g_drive;
    const char* path = cdrom_disc_roster_path(disc);
    if (!path || !*path) return 0;
    // The new image opens before the old one goes: a missing file keeps the disc in.
    iso_handle* next = iso_open(path);
    if (!next) return 0;
    begin_tray_open_cycle();
    if (d.disc) iso_close(d.disc);
    d.disc = next;
    forget_the_old_disc();
    warm_routes_disarm();
    d.roster.selected = disc;
    psx::devices_savestate_seams.savestate_set_disc_scope(d.roster.count >= 2 ? disc : 0);
    trace('M', (uint32_t)disc, 1);
    return 1;
}

int cdrom_replace_disc(const char* path) {
    Drive& d = g_drive;
    if (!path || !*path || netplay_active()) return 0;
    iso_handle* next = iso_open(path);
    if (!next) return 0;
    silent_read_close();
    stop_everything_for_tray();
    reset_cd_audio_input();
    clear_sector_buffer();
    d.data_ready = DataReadyRecord{};
    iso_handle* old = d.disc;
    d.disc = next;
    begin_tray_open_cycle();
    if (old) iso_close(old);
    trace('W', iso_sector_count(next), (uint32_t)iso_track_count(next));
    return 1;
}

uint32_t cdrom_mounted_sector_count(void) { return g_drive.disc ? iso_sector_count(g_drive.disc) : 0; }
int cdrom_mounted_track_count(void) { return g_drive.disc ? iso_track_count(g_drive.disc) : 0; }

void cdrom_route_observe(CdromRouteObservation* out) {
    if (!out) return;
    const Drive& d = g_drive;
    out->lid_open = d.lid_open ? 1 : 0;
    out->media_ready = has_disc() ? 1 : 0;
    out->sector_count = cdrom_mounted_sector_count();
    out->track_count = (uint32_t)cdrom_mounted_track_count();
}

iso_handle* cdrom_route_media_handle(void) { return g_drive.disc; }

int cdrom_route_tray_open(void) {
    if (netplay_active() || g_drive.lid_open) return 0;
    open_lid_until_told();
    return 1;
}

int cdrom_route_tray_close(void) {
    if (netplay_active()) return 0;
    return route_tray_close();
}

int cdrom_route_disc_select(const char* path) {
    Drive& d = g_drive;
    if (netplay_active() || !d.lid_open || !path || !*path) return 0;
    iso_handle* next = iso_open(path);
    if (!next) return 0;
    if (d.disc) iso_close(d.disc);
    d.disc = next;
    trace('W', iso_sector_count(next), (uint32_t)iso_track_count(next));
    return 1;
}

int cdrom_route_apply_event(int type, const char* path, char* message, uint32_t size) {
    switch (type) {
        case 2:
            if (cdrom_route_tray_open()) return 1;
            write_message(message, size, "tray open failed");
            return 0;
        case 3:
            if (cdrom_route_tray_close()) return 1;
            write_message(message, size, "tray close failed");
            return 0;
        case 4:
            if (path && *path && cdrom_route_disc_select(path)) return 1;
            write_message(message, size, "disc select failed");
            return 0;
        default: write_message(message, size, "unsupported route event"); return 0;
    }
}

int cdrom_restore_mount_begin(const char* path) {
    Drive& d = g_drive;
    if (!path || !*path || netplay_active() || d.tray.restore_running) return 0;
    iso_handle* next = iso_open(path);
    if (!next) return 0;
    d.tray.restore_kept = d.disc;
    d.tray.restore_running = true;
    d.disc = next;
    return 1;
}

void cdrom_restore_mount_end(int success) {
    Drive& d = g_drive;
    if (!d.tray.restore_running) return;
    d.tray.restore_running = false;
    if (success) {
        if (d.tray.restore_kept) iso_close(d.tray.restore_kept);
        trace('W', 1, d.disc ? iso_sector_count(d.disc) : 0);
    } else {
        if (d.disc) iso_close(d.disc);
        d.disc = d.tray.restore_kept;
    }
    d.tray.restore_kept = nullptr;
}

} // extern "C"
