// The console event executor: a route's tray open, tray close and disc select carried out on
// the emulated drive. A newly mounted disc is reported to the save states and the replay
// identity, and every event leaves a receipt of the drive before and after.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/disc/disc_identity.h"
#include "devices/disc/iso_interface.h"
#include "machine/clock/guest_clock.h"
#include "machine/seams/frontend.h" // s_frame_count
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_identity.h"
#include "savestate/routes/route_session_state.h"
#include "savestate/slots/savestate_slots.h"

namespace {

constexpr uint32_t kBinPathMax = 4096;

void say(char* reason, size_t size, const char* text) {
    if (reason && size) std::snprintf(reason, size, "%s", text);
}

// Disc select: identified against the roster's serial for that disc, then mounted.
bool select_disc(uint8_t disc, const char* path, char* reason, size_t size) {
    const auto& s = psx::savestate::route::session();
    const std::string expected = disc <= s.roster_serials.size() ? s.roster_serials[disc - 1] : std::string();
    const VAVAdadizV4::DiscIdentity id = VAVAdadizV4::identify_disc(path, expected, 0, false, false, nullptr);
    if (!cdrom_route_apply_event(4, path, reason, uint32_t(size))) return false;
    savestate_note_disc_mounted(disc);
    replay_identity_follow_disc(id.boot_serial.c_str(), path);
    return true;
}

} // namespace

extern "C" int input_route_apply_event(uint8_t kind, uint8_t disc, const char* path, char* reason, size_t size) {
    if (reason && size) reason[0] = '\0';
    CdromRouteObservation before{}, after{};
    cdrom_route_observe(&before);
    bool ok = false;
    const size_t roster = psx::savestate::route::session().roster.size();
    if (kind == 2 || kind == 3) {
        ok = cdrom_route_apply_event(kind, nullptr, reason, uint32_t(size)) != 0;
    } else if (kind == 4 && disc >= 1 && disc <= roster && path && *path) {
        ok = select_disc(disc, path, reason, size);
    } else {
        say(reason, size, "unsupported event or disc index");
        ok = false;
    }
    cdrom_route_observe(&after);
    char bin[kBinPathMax] = "";
    iso_handle* media = cdrom_route_media_handle();
    const int available = media && iso_source_bin_path(media, bin, sizeof bin) ? 1 : 0;
    if (!available) bin[0] = '\0';
    if (!input_route_session_event_receipt(kind, disc, ok ? 1 : 0, s_frame_count, psx_cycle_count,
                                           before.lid_open ? 1 : 0, after.lid_open ? 1 : 0, after.media_ready ? 1 : 0,
                                           after.sector_count, after.track_count, bin, available,
                                           reason ? reason : "")) {
        say(reason, size, "committed disc-event receipt write failed");
        return 0;
    }
    return ok ? 1 : 0;
}
