#include "frontend/host_menus.h"

namespace psx::frontend {

namespace {
struct PauseState {
    int depth = 0;
};
PauseState s_pause;
} // namespace

// The menus open from the event drain and the hotkeys, which are not wired yet.
bool psx_runtime_menu_is_open() { return false; }
bool savestate_menu_is_open() { return false; }
bool psx_runtime_menu_open() { return false; }
void savestate_menu_toggle() {}

int psx_host_pause_depth() { return s_pause.depth; }

bool psx_host_pause_push(const char* reason) {
    if (!reason || !*reason) return false;
    ++s_pause.depth;
    return true;
}

void psx_host_pause_pop() {
    if (s_pause.depth > 0) --s_pause.depth;
}

void savestate_menu_host_pause_loop() {}
void rewind_host_pause_loop() {}
// Nothing can resume a pause until the event drain runs inside the loop; leaving at once
// keeps the guest running rather than hanging the host.
void host_pause_loop() {}

} // namespace psx::frontend

// The save-state panel is drawn afresh each time it opens; there is nothing to invalidate.
void psx_savestate_menu_note_slots_changed(void) {}
