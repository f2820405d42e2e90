/*
 * Builds the table of function pointers through which the event drain and the menu loops reach
 * services outside the front end. Small adapters convert int answers and arguments to the table's
 * types, and kReal lists the defaults. Callers go through the live copy, s_neighbours, so an entry
 * replaced there takes effect at the next call.
 */
#include "frontend/input/events/host_event_neighbours.h"

#include "frontend/session/disc_tray.h"
#include "frontend/menus/game_menu.h"
#include "frontend/menus/host_menus.h"
#include "frontend/input/mouse/local_mouse_host.h"
#include "frontend/input/pads/pad_sampling.h"
#include "frontend/input/pads/pad_sampling_pointer.h"
#include "frontend/pause/pause_loops.h"
#include "frontend/menus/savestate_menu.h"
#include "platform/platform.h"
#include "platform/platform_events.h"
#include "modrt/plan/live_options.h"
#include "modrt/plan/mod_runtime.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_session.h"
#include "savestate/rewind/rewind.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr int kReplayIdle = 0;

// Default for shutdown_runtime: a planned exit tears nothing down through this entry until another
// function is installed.
void nothing() {}
int local_mouse_event(const platform::Event* event) { return psx_local_mouse_event(event) ? 1 : 0; }
// Reads the setting back after the toggle, so the answer is the new state.
bool flip_capture() {
    mouse_capture_toggle();
    return psx::startup::session_values().mouse_capture;
}

bool runtime_menu_is_open() { return psx_runtime_menu_is_open() != 0; }
bool runtime_menu_open() { return psx_runtime_menu_open() != 0; }
void runtime_menu_input(int code, int repeat) { psx_runtime_menu_input(code, repeat); }
void submit_slot(unsigned slot, bool save) { savestate_submit_slot(static_cast<int>(slot), save); }
bool savestate_menu_open() { return savestate_menu_is_open(); }
// The key that opened the menu counts again once released.
void savestate_menu_key_up(int32_t key) {
    SavestateMenuState& m = savestate_menu_state();
    // Releasing another key leaves the latch alone. 0 means no key is waited for, as when a pad
    // opened the menu.
    if (m.open && m.opening_key != 0 && m.opening_key == key) m.opening_key = 0;
}
bool rewind_open() { return psx_rewind_is_open() != 0; }
// Each state other than idle counts, so recording and playback both answer true.
bool replay_running() { return replay_session_state() != kReplayIdle; }

// The menu's queued mod changes, applied on the emulator thread; refusals are the mod
// runtime's to report.
void feature_enable(const char* package, const char* feature, bool enabled) {
    psx_mod_feature_enable(package, feature, enabled ? 1 : 0);
}
void feature_set_option(const char* package, const char* feature, const char* option, const char* value) {
    psx_mod_feature_set_option(package, feature, option, value);
}
void set_option_live(const char* package, const char* feature, const char* option, const char* value) {
    psx_mod_set_option_live(package, feature, option, value);
}
void save_selection() { psx_mod_save_selection(); }

// Filled by position, so the order must follow the struct's fields. Two entries of the same
// signature, such as runtime_menu_is_open and runtime_menu_open, could be swapped without a
// compile error.
const HostEventNeighbours kReal{
    psx_netplay_active,
    netplay_soft_exit,
    nothing,
    local_mouse_event,
    toggle_live_pad_mode,
    flip_capture,
    runtime_menu_is_open,
    runtime_menu_open,
    psx_runtime_menu_close,
    runtime_menu_input,
    savestate_menu_open,
    savestate_menu_toggle,
    rewind_open,
    [] { psx_rewind_toggle(); },
    replay_running,
    replay_session_toggle_record,
    psx_disc_tray_cycle,
    submit_slot,
    feature_enable,
    feature_set_option,
    set_option_live,
    save_selection,
    rewind_pause_present,
    platform::delay_ms,
    platform::ticks_ms,
    savestate_menu_key_up,
};

// A mutable copy; kReal stays const so a reset can restore each entry.
HostEventNeighbours s_neighbours = kReal;

} // namespace

HostEventNeighbours& host_event_neighbours() { return s_neighbours; }
void host_event_neighbours_reset() { s_neighbours = kReal; }

} // namespace psx::frontend
