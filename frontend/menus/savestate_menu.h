// The save-state menu: its state and actions (open and close, slot requests, the confirm
// action, replay export, rename and the two-press delete), and how it tells the panel.
// The blocking loop that drives it while it is open is pause_loops.cpp's. Emulator thread.
#pragma once

#include <cstdint>

namespace psx::frontend {

inline constexpr int kSavestateQuickSlot = 12;
inline constexpr int kRenameBytes = 96;

struct SavestateMenuState {
    bool open = false;
    bool replays = false; // the tab
    int selected = 0;     // 0..11
    int pending_delete = -1;
    int32_t opening_key = 0; // its key-downs are ignored until its key-up
    bool shortcut_latch = false;
    bool renaming = false;
    char rename[kRenameBytes + 1] = {};
    int pending_nav = 0;
    int last_direction = 0;
    uint64_t last_move_ms = 0;
    // Previous iteration's pad states, for new presses.
    bool prev_shoulder = false, prev_triangle = false, prev_cross = false, prev_square = false;
    bool prev_close = false, prev_shortcut = false;
};
SavestateMenuState& savestate_menu_state();

bool savestate_menu_is_open();
// Opens or closes the menu; key is the key code that did it (0: the gamepad shortcut).
void savestate_menu_toggle(unsigned key);
// A save or load of slot 0..12; nonzero when the request was accepted.
int savestate_submit_slot(int slot, bool save);
// The menu's confirm on the selected slot.
int savestate_menu_submit(bool save);
void savestate_menu_sync_overlay();

// Loop actions.
void savestate_menu_close();        // with "Save states closed"
void savestate_menu_close_silent(); // after a save or load it started
void savestate_menu_switch_tab();
void savestate_menu_delete_press(); // the two-press delete of the selected replay
void savestate_menu_export();
void savestate_menu_rename_begin();
void savestate_menu_rename_text(const char* text);
void savestate_menu_rename_backspace();
void savestate_menu_rename_commit();
void savestate_menu_rename_cancel();
void savestate_menu_select(int slot);

void savestate_menu_reset(); // tests: closed, first slot, states tab

} // namespace psx::frontend
