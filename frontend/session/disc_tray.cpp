/*
 * Puts menu, hotkey, debug and automatic disc changes through psx_disc_tray_cycle, which stamps an
 * entry, lets change_disc check and act on it, and then writes it to the ring. Drive, rewind,
 * netplay and clock are reached through the table s_n, which can be swapped. The state in s_tray
 * has no lock, so all calls belong on one thread.
 */
#include "frontend/session/disc_tray.h"

#include <cstdio>

#include "devices/cdrom/cdrom.h"
#include "frontend/menus/savestate_panel.h"
#include "machine/clock/guest_clock.h"
#include "machine/seams/netplay.h"
#include "savestate/rewind/rewind.h"

namespace psx::frontend {

namespace {

struct TrayState {
    int auto_requested = 0;
    // Set once the current automatic request has been tried; a different request clears it.
    bool auto_handled = false;
    PsxDiscTrayHostHook hook = nullptr;
    void* user = nullptr;
    PsxDiscTrayLogEntry log[PSX_DISC_TRAY_LOG_SIZE] = {};
    // Entries ever written, not entries held; it keeps growing past the ring's size.
    uint64_t count = 0;
};
TrayState s_tray;

uint64_t guest_cycles() { return psx_cycle_count; }
int select_disc(int disc) { return cdrom_disc_select(disc); }

// Filled by position, so the order has to follow DiscTrayNeighbours. Several members share a
// signature, and swapping two of those would still compile.
const DiscTrayNeighbours kRealNeighbours{
    cdrom_disc_roster_count,
    cdrom_disc_roster_path,
    cdrom_disc_selected,
    select_disc,
    debug_force_cd_reinsert,
    psx_netplay_active,
    psx_rewind_discard_history,
    guest_cycles,
    psx_savestate_menu_note_slots_changed,
};
DiscTrayNeighbours s_n = kRealNeighbours;

// A negative count is treated as an empty roster.
int roster_count() {
    const int n = s_n.roster_count();
    return n < 0 ? 0 : n;
}

void write_log(const PsxDiscTrayLogEntry& entry) {
    PsxDiscTrayLogEntry& slot = s_tray.log[s_tray.count % PSX_DISC_TRAY_LOG_SIZE];
    slot = entry;
    // Set after the copy, so the number always matches the slot, whatever the caller passed.
    slot.sequence = s_tray.count;
    ++s_tray.count;
}

// Steps 1 to 5 of a change; fills before, after, result and discarded.
void change_disc(PsxDiscTrayLogEntry& e) {
    const int disc = e.requested;
    const int count = roster_count();
    // Disc 0, the reinsert, is allowed without a roster; any other number is refused.
    if (count <= 0 && disc != 0) {
        e.result = PSX_DISC_TRAY_NO_ROSTER;
        return;
    }
    // Recorded before the remaining checks so that a refused request still logs the mounted disc.
    e.before = count > 0 ? s_n.selected() : 0;
    e.after = e.before;
    if (disc > count || disc < 0) {
        // A negative number is no disc of any roster either.
        e.result = PSX_DISC_TRAY_OUT_OF_RANGE;
        return;
    }
    if (s_n.netplay_active()) {
        e.result = PSX_DISC_TRAY_NETPLAY;
        return;
    }
    // Reinserting keeps the rewind history and does not run the host hook.
    if (disc == 0) {
        s_n.reinsert();
        e.result = PSX_DISC_TRAY_OK;
        return;
    }
    const bool loaded = s_n.select(disc) != 0;
    e.after = s_n.selected();
    // The history goes when another disc was asked for or the load failed. Selecting the mounted
    // disc again with success keeps it.
    if (disc != e.before || !loaded) e.discarded = s_n.rewind_discard_history();
    if (!loaded) {
        e.result = PSX_DISC_TRAY_OPEN_FAILED;
        return;
    }
    s_n.note_slots_changed();
    if (disc != e.before && s_tray.hook) s_tray.hook(s_tray.user, disc, s_n.roster_path(disc));
    e.result = PSX_DISC_TRAY_OK;
}

} // namespace

bool disc_tray_run_host_hook(int disc, const char* path) {
    if (!s_tray.hook) return false;
    s_tray.hook(s_tray.user, disc, path);
    return true;
}

DiscTrayNeighbours& disc_tray_neighbours() { return s_n; }

void disc_tray_reset() {
    s_tray = TrayState{};
    s_n = kRealNeighbours;
}

} // namespace psx::frontend

using psx::frontend::s_n;
using psx::frontend::s_tray;

// Start-up installs the session's hook again after this.
void psx_disc_tray_reset_session(void) {
    // Unlike disc_tray_reset, this keeps the log and the neighbours, so sequence numbers continue
    // across sessions.
    s_tray.auto_requested = 0;
    s_tray.auto_handled = false;
    s_tray.hook = nullptr;
    s_tray.user = nullptr;
}

void psx_disc_tray_set_host_hook(PsxDiscTrayHostHook hook, void* user) {
    s_tray.hook = hook;
    s_tray.user = hook ? user : nullptr;
}

int psx_disc_tray_disc_count(void) { return psx::frontend::roster_count(); }

int psx_disc_tray_mounted_disc(void) { return psx::frontend::roster_count() > 0 ? s_n.selected() : 0; }

const char* psx_disc_tray_disc_path(int disc) {
    return psx::frontend::roster_count() > 0 ? s_n.roster_path(disc) : nullptr;
}

int psx_disc_tray_cycle(int disc, int origin) {
    PsxDiscTrayLogEntry e{};
    e.cycles = s_n.cycle_count();
    e.origin = origin;
    e.requested = disc;
    psx::frontend::change_disc(e);
    psx::frontend::write_log(e);
    if (e.result != PSX_DISC_TRAY_OK)
        std::fprintf(stderr, "vavadadiz: disc change to %d (%s) refused: %s\n", disc, psx_disc_tray_origin_name(origin),
                     psx_disc_tray_result_name(e.result));
    return e.result;
}

int psx_disc_tray_auto_poll(int requested, int active) {
    if (requested != s_tray.auto_requested) {
        s_tray.auto_requested = requested;
        s_tray.auto_handled = false;
    }
    if (requested <= 0 || !active || s_tray.auto_handled) return -1;
    // Returns without setting auto_handled, so if the drive later holds another disc while the
    // request stands, the next active poll changes it.
    if (psx::frontend::roster_count() > 0 && requested == s_n.selected()) return -1;
    // Set before the attempt, so a refused change is not retried at each poll. If disc 2 fails,
    // further polls for 2 answer -1 until the request has changed.
    s_tray.auto_handled = true;
    return psx_disc_tray_cycle(requested, PSX_DISC_ORIGIN_AUTO);
}

const char* psx_disc_tray_result_name(int result) {
    switch (result) {
        case PSX_DISC_TRAY_OK: return "ok";
        case PSX_DISC_TRAY_NO_ROSTER: return "no_roster";
        case PSX_DISC_TRAY_OUT_OF_RANGE: return "out_of_range";
        case PSX_DISC_TRAY_NETPLAY: return "netplay";
        case PSX_DISC_TRAY_OPEN_FAILED: return "open_failed";
        default: return "unknown";
    }
}

const char* psx_disc_tray_origin_name(int origin) {
    switch (origin) {
        case PSX_DISC_ORIGIN_MENU: return "menu";
        case PSX_DISC_ORIGIN_HOTKEY_REINSERT: return "hotkey_reinsert";
        case PSX_DISC_ORIGIN_DEBUG_SELECT: return "debug_select";
        case PSX_DISC_ORIGIN_DEBUG_REINSERT: return "debug_reinsert";
        case PSX_DISC_ORIGIN_DEBUG_MENU: return "debug_menu";
        case PSX_DISC_ORIGIN_AUTO: return "auto";
        default: return "unknown";
    }
}

// Hands out the live ring, not a copy; later changes overwrite it.
uint64_t psx_disc_tray_log(const PsxDiscTrayLogEntry** out) {
    if (out) *out = s_tray.log;
    return s_tray.count;
}
