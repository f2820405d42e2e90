/*
 * Keeps the menu's state in one struct and turns the actions of the loop that drives it into
 * requests through the seams. The panel holds its own copy of the open flag, slot and tab, so the
 * actions that change one of them call savestate_menu_sync_overlay. Slot requests pass through
 * savestate_submit_slot, which checks game mode and netplay before asking for anything; the
 * replays tab talks to the replay seams directly.
 */
#include "frontend/menus/savestate_menu.h"

#include <cstdio>
#include <cstring>

#include "frontend/osd/host_osd.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_events.h"
#include "frontend/osd/savestate_notices.h"
#include "frontend/menus/savestate_panel.h"
#include "frontend/menus/savestate_seams.h"

namespace psx::frontend {

namespace {

constexpr int kClosedMs = 800;
constexpr int kEmptyMs = 1200;
constexpr int kReplayBusyMs = 1500;
constexpr int kHostOnlyMs = 1500;
constexpr int kRefusedMs = 1800;
constexpr size_t kExportPathSize = 1024;

SavestateMenuState s_menu;

SavestateSeams& seams() { return savestate_seams(); }

bool savestates_forbidden() { return seams().title_blocked() || !seams().netplay_savestates_supported(); }

void notice(const char* text) { psx_savestate_menu_set_notice(text); }

void leave_rename() {
    if (!s_menu.renaming) return;
    s_menu.renaming = false;
    platform::text_input_stop();
}

bool valid_slot(int slot) { return slot >= 0 && slot <= kSavestateQuickSlot; }

} // namespace

SavestateMenuState& savestate_menu_state() { return s_menu; }

bool savestate_menu_is_open() { return s_menu.open; }

// The game mode is tested before the netplay role, so its message wins when both apply; an empty
// string clears the reason.
void savestate_menu_sync_overlay() {
    const char* unavailable = "";
    if (savestates_forbidden())
        unavailable = "SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE";
    else if (seams().netplay_active() && !seams().netplay_is_host())
        unavailable = "ONLY THE NETPLAY HOST CAN SAVE OR LOAD";
    psx_savestate_menu_set_unavailable(unavailable);
    psx_savestate_menu_set_state(s_menu.open ? 1 : 0, s_menu.selected);
    psx_savestate_menu_set_replays(s_menu.replays ? 1 : 0);
}

// A rename or a half-confirmed delete ends here, so neither carries over to the next opening; slot
// and tab are kept.
void savestate_menu_close() {
    platform::text_input_stop();
    s_menu.renaming = false;
    s_menu.pending_delete = -1;
    s_menu.open = false;
    s_menu.pending_nav = 0;
    savestate_menu_sync_overlay();
    host_osd_push("Save states closed", kClosedMs);
}

void savestate_menu_close_silent() {
    s_menu.open = false;
    savestate_menu_sync_overlay();
}

// The replay test comes first and also refuses to close an open menu, so code that has just
// started a replay must call savestate_menu_close directly, as savestate_menu_submit does.
void savestate_menu_toggle(unsigned key) {
    if (seams().replay_state() != 0) {
        host_osd_push("Save states are off while a replay records or plays", kReplayBusyMs);
        return;
    }
    psx_local_mouse_reset();
    if (seams().rewind_is_open()) return;
    if (s_menu.open) {
        savestate_menu_close();
        return;
    }
    s_menu.open = true;
    s_menu.shortcut_latch = true;
    s_menu.opening_key = static_cast<int32_t>(key);
    savestate_menu_sync_overlay();
}

// The checks run from general to specific: a bad slot returns 0 without a message, while the other
// refusals made here push one. In netplay only the host gets through, and slot 12 is refused to
// the host as well.
int savestate_submit_slot(int slot, bool save) {
    if (!valid_slot(slot)) return 0;
    if (savestates_forbidden()) {
        host_osd_push("Save states are unavailable in this game mode", kRefusedMs);
        return 0;
    }
    const bool netplay = seams().netplay_active() != 0;
    if (slot == kSavestateQuickSlot && netplay) {
        host_osd_push("Use the Save states menu during netplay", kRefusedMs);
        return 0;
    }
    if (save) {
        if (!netplay) return seams().request_save(slot);
        if (seams().netplay_is_host()) return seams().netplay_request_save(slot);
        host_osd_push("Save states are host-only in netplay", kHostOnlyMs);
        return 0;
    }
    if (seams().slot_exists(slot)) {
        savestate_input_guard_arm();
        if (!netplay) return seams().request_load(slot);
        if (seams().netplay_is_host()) return seams().netplay_request_load(slot);
        host_osd_push("Save states are host-only in netplay", kHostOnlyMs);
        return 0;
    }
    char text[32];
    // Messages count slots from 1, so slot 0 reads "Slot 1 is empty"; slot 12 would read 13 and
    // has its own text.
    if (slot == kSavestateQuickSlot)
        std::snprintf(text, sizeof text, "No quick save exists");
    else
        std::snprintf(text, sizeof text, "Slot %d is empty", slot + 1);
    host_osd_push(text, kEmptyMs);
    return 0;
}

// On the replays tab save means export, which returns 0 and keeps the menu open, and load means
// play. On the states tab the menu closes only when the request was accepted, so a refusal leaves
// it up for another try.
int savestate_menu_submit(bool save) {
    if (s_menu.replays) {
        if (save) {
            savestate_menu_export();
            return 0;
        }
        if (!seams().replay_play(s_menu.selected)) {
            notice("Replay could not start; see its reported error");
            return 0;
        }
        platform::text_input_stop();
        savestate_menu_close();
        return 1;
    }
    const int accepted = savestate_submit_slot(s_menu.selected, save);
    if (accepted && s_menu.open) savestate_menu_close_silent();
    return accepted;
}

void savestate_menu_switch_tab() {
    s_menu.replays = !s_menu.replays;
    s_menu.pending_delete = -1;
    leave_rename();
    notice("");
    savestate_menu_sync_overlay();
}

void savestate_menu_delete_press() {
    // With slot 3 selected, the first press stores 3 and the second deletes. If slot 4 is selected
    // in between, the press stores 4 and asks again. The mark is cleared even when the deletion
    // fails, so a retry takes two presses.
    if (s_menu.pending_delete == s_menu.selected) {
        const bool ok = seams().replay_delete(s_menu.selected) != 0;
        s_menu.pending_delete = -1;
        psx_savestate_menu_note_slots_changed();
        notice(ok ? "Replay deleted" : "Could not delete replay");
        return;
    }
    s_menu.pending_delete = s_menu.selected;
    notice("Press Delete / Triangle again to delete this replay");
}

void savestate_menu_export() {
    char path[kExportPathSize] = {};
    const bool ok = seams().replay_export(s_menu.selected, path, sizeof path) != 0;
    notice(ok ? "Replay exported to the saves/replays folder" : "Could not export replay");
}

void savestate_menu_rename_begin() {
    s_menu.rename[0] = '\0';
    seams().replay_slot_info(s_menu.selected, s_menu.rename, sizeof s_menu.rename, nullptr);
    s_menu.rename[kRenameBytes] = '\0';
    s_menu.renaming = true;
    platform::text_input_start();
    // The notice line doubles as the edit field, so each edit has to send the name again.
    notice(s_menu.rename);
}

void savestate_menu_rename_text(const char* text) {
    if (!text) return;
    const size_t have = std::strlen(s_menu.rename), add = std::strlen(text);
    // Text goes in whole or not at all, so the limit never splits a UTF-8 character: at 94 bytes,
    // 2 more fit and 3 are dropped. The extra byte copied is the terminator.
    if (have + add <= static_cast<size_t>(kRenameBytes)) std::memcpy(s_menu.rename + have, text, add + 1);
    notice(s_menu.rename);
}

void savestate_menu_rename_backspace() {
    size_t n = std::strlen(s_menu.rename);
    // A UTF-8 character: its continuation bytes and the byte that leads them.
    while (n > 0 && (static_cast<unsigned char>(s_menu.rename[n - 1]) & 0xC0) == 0x80) --n;
    if (n > 0) --n;
    s_menu.rename[n] = '\0';
    notice(s_menu.rename);
}

void savestate_menu_rename_commit() {
    const bool ok = seams().replay_rename(s_menu.selected, s_menu.rename) != 0;
    s_menu.renaming = false;
    platform::text_input_stop();
    // The panel caches its drawn page, names included, and needs this to show the new one.
    psx_savestate_menu_note_slots_changed();
    notice(ok ? "Replay renamed" : "Could not rename replay");
}

void savestate_menu_rename_cancel() {
    s_menu.renaming = false;
    platform::text_input_stop();
    notice("");
}

void savestate_menu_select(int slot) {
    s_menu.selected = slot;
    savestate_menu_sync_overlay();
}

void savestate_menu_reset() { s_menu = SavestateMenuState{}; }

} // namespace psx::frontend
