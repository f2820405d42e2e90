// What the event drain, the pause service and the runtime menu loop call outside the front
// end's own state: netplay, start-up's shutdown, the menus, the disc tray, the save states,
// the mod runtime and the local mouse. Each starts as the real one, or as the least the
// host needs where that service is not in this build yet; start-up and the owning modules
// install theirs, and tests stand in for them.
#pragma once

#include <cstdint>

namespace psx::platform {
struct Event;
}

namespace psx::frontend {

struct HostEventNeighbours {
    int (*netplay_active)();
    // Ends the netplay session without ending the process; the caller returns.
    void (*netplay_soft_exit)(const char* reason);
    // Start-up's tear-down before a planned exit or a relaunch.
    void (*shutdown_runtime)();
    // The local mouse sees its events first; nonzero when it consumed one.
    int (*local_mouse_event)(const platform::Event* event);
    void (*toggle_live_pad_mode)();
    // Flips the player's mouse capture; answers whether it is captured now.
    bool (*mouse_capture_flip)();
    // The in-game menu of the runtime.
    bool (*runtime_menu_is_open)();
    bool (*runtime_menu_open)();
    void (*runtime_menu_close)();
    void (*runtime_menu_input)(int code, int repeat);
    bool (*savestate_menu_is_open)();
    void (*savestate_menu_toggle)(unsigned key); // the key that did it, 0 for a pad
    bool (*rewind_is_open)();
    void (*rewind_toggle)();
    // Replays: recording or playing back, and the recording switch.
    bool (*replay_active)();
    void (*replay_toggle_record)();
    // The disc tray: disc 0 reinserts the current one; nonzero when it cannot change.
    int (*disc_tray_cycle)(int disc, int mode);
    void (*savestate_submit_slot)(unsigned slot, bool save);
    // The mod runtime's feature switches and options.
    void (*mod_feature_enable)(const char* package, const char* feature, bool enabled);
    void (*mod_feature_set_option)(const char* package, const char* feature, const char* option, const char* value);
    void (*mod_set_option_live)(const char* package, const char* feature, const char* option, const char* value);
    void (*mod_save_selection)();
    // The redraw of the paused picture while a menu holds the host.
    void (*pause_present)();
    void (*sleep_ms)(uint32_t ms);
    uint64_t (*now_ms)();
    // A key released while the host drains its events.
    void (*savestate_menu_key_up)(int32_t key);
};

HostEventNeighbours& host_event_neighbours();
void host_event_neighbours_reset(); // tests

} // namespace psx::frontend
