// Shared by the event-drain suites: the doubles of the host's neighbours (menus, netplay,
// tray, save states, mods), one key per hotkey action, key pushes through the platform
// layer and child runs of the suite's own binary.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "frontend/audio/host_volume.h"
#include "frontend/input/events/event_drain.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/input/events/host_event_neighbours.h"
#include "frontend/session/host_exit.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/session/mod_presentation.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"
#include "startup/session_values.h"
#include "support/child_process.h"

namespace drain_test {

// Keeps one process-wide World that the doubles write into and take their answers from: a test
// sets answers in world(), pushes keys, runs the drain and then reads what was recorded. fresh()
// has to come before the pushes, because it replaces the World, reinstalls the doubles and ends by
// emptying the event queue. Hotkeys reach the host as config text built from kKeys and
// kActionNames, two tables that share one index. Time is simulated too: it moves when the sleep
// double runs.
struct Key {
    const char* name; // as config.ini writes it
    int scancode;
    int32_t key;
    uint16_t modifiers;
};

// Actions in their order, each on a letter of its own: D (scan code 7) to U (24).
inline constexpr Key kKeys[psx::frontend::kHostKeymapActions] = {
    {"D", 7, 'd', 0},  {"E", 8, 'e', 0},  {"F", 9, 'f', 0},  {"G", 10, 'g', 0}, {"H", 11, 'h', 0}, {"I", 12, 'i', 0},
    {"J", 13, 'j', 0}, {"K", 14, 'k', 0}, {"L", 15, 'l', 0}, {"M", 16, 'm', 0}, {"N", 17, 'n', 0}, {"O", 18, 'o', 0},
    {"P", 19, 'p', 0}, {"Q", 20, 'q', 0}, {"R", 21, 'r', 0}, {"S", 22, 's', 0}, {"T", 23, 't', 0}, {"U", 24, 'u', 0},
};
// Entry i names the action whose key is kKeys[i], so both tables must keep the order of the
// kKeymap constants the tests index with. A missing entry would be a null pointer, which
// one_key_per_action() cannot turn into a string.
inline constexpr const char* kActionNames[psx::frontend::kHostKeymapActions] = {
    "Fullscreen",   "Turbo",         "VolumeUp",     "VolumeDown",  "DisplayPerf",
    "Rewind",       "SaveStateMenu", "Scanlines",    "TurboToggle", "CaptureMark",
    "OpenLauncher", "MouseCapture",  "ReplayRecord", "RuntimeMenu", "SwapControllerPorts",
    "AnalogMode",   "QuickSave",     "QuickLoad",
};

// Gives lines such as "Fullscreen = D" and "Turbo = E", without a section header, which the caller
// puts in front. The text ends in a newline, so further bindings can be appended directly.
inline std::string one_key_per_action() {
    std::string text;
    for (int a = 0; a < psx::frontend::kHostKeymapActions; ++a)
        text += std::string(kActionNames[a]) + " = " + kKeys[a].name + "\n";
    return text;
}

// What the doubles were asked and what they answer.
struct World {
    bool netplay = false;
    std::vector<std::string> soft_exits;
    int shutdowns = 0;
    bool mouse_consumes = false;
    int pad_mode_toggles = 0;
    bool captured = false;
    int capture_flips = 0;
    bool menu_open = false;
    // When false, an attempt to open is still counted in menu_opens but the menu stays closed.
    bool menu_opens_succeed = true;
    int menu_opens = 0;
    int menu_closes = 0;
    // Pairs of input code and repeat flag, in the order received.
    std::vector<std::pair<int, int>> menu_inputs;
    bool savestate_menu_open = false;
    int savestate_toggles = 0;
    std::vector<int32_t> released; // keys the drain reported released
    bool rewind_open = false;
    int rewind_toggles = 0;
    bool replay_active = false;
    int record_toggles = 0;
    // Returned by the tray double whatever disc and mode it is asked for; tray_calls keeps those
    // as (disc, mode).
    int tray_answer = 0;
    std::vector<std::pair<int, int>> tray_calls;
    // Pairs of slot and direction: true for a save, false for a load.
    std::vector<std::pair<unsigned, bool>> slots;
    std::vector<std::string> mod_calls;
    int pause_presents = 0;
    std::vector<uint32_t> sleeps;
    // The simulated clock. The doubles advance it only in sleep_ms, so it stands still while a
    // test merely drains events.
    uint64_t now_ms = 100000;
    // Run at every sleep of a menu loop with the sleep's number (from 0).
    void (*on_sleep)(int n) = nullptr;
};

// The doubles capture nothing and reach their state through here. As the function is inline, its
// static is one object across all sources that include this header.
inline World& world() {
    static World w;
    return w;
}

// Sets just the entries listed here. Others, such as savestate_menu_key_up, keep what the
// neighbours' reset left, and a test that needs one assigns it after fresh().
inline void install_doubles() {
    using namespace psx::frontend;
    HostEventNeighbours& n = host_event_neighbours();
    n.netplay_active = [] { return world().netplay ? 1 : 0; };
    n.netplay_soft_exit = [](const char* reason) { world().soft_exits.emplace_back(reason); };
    n.shutdown_runtime = [] { ++world().shutdowns; };
    n.local_mouse_event = [](const psx::platform::Event*) { return world().mouse_consumes ? 1 : 0; };
    n.toggle_live_pad_mode = [] { ++world().pad_mode_toggles; };
    n.mouse_capture_flip = [] {
        ++world().capture_flips;
        // Flips the flag and returns the new state, so the first call after fresh() answers true.
        return world().captured = !world().captured;
    };
    n.runtime_menu_is_open = [] { return world().menu_open; };
    n.runtime_menu_open = [] {
        ++world().menu_opens;
        if (world().menu_opens_succeed) world().menu_open = true;
        return world().menu_opens_succeed;
    };
    n.runtime_menu_close = [] {
        ++world().menu_closes;
        world().menu_open = false;
    };
    n.runtime_menu_input = [](int code, int repeat) { world().menu_inputs.emplace_back(code, repeat); };
    n.savestate_menu_is_open = [] { return world().savestate_menu_open; };
    n.savestate_menu_toggle = [](unsigned) { ++world().savestate_toggles; };
    n.rewind_is_open = [] { return world().rewind_open; };
    n.rewind_toggle = [] { ++world().rewind_toggles; };
    n.replay_active = [] { return world().replay_active; };
    n.replay_toggle_record = [] { ++world().record_toggles; };
    n.disc_tray_cycle = [](int disc, int mode) {
        world().tray_calls.emplace_back(disc, mode);
        return world().tray_answer;
    };
    n.savestate_submit_slot = [](unsigned slot, bool save) { world().slots.emplace_back(slot, save); };
    n.mod_feature_enable = [](const char* p, const char* f, bool on) {
        world().mod_calls.push_back(std::string("enable ") + p + "/" + f + (on ? " on" : " off"));
    };
    n.mod_feature_set_option = [](const char* p, const char* f, const char* o, const char* v) {
        world().mod_calls.push_back(std::string("set ") + p + "/" + f + "/" + o + "=" + v);
    };
    n.mod_set_option_live = [](const char* p, const char* f, const char* o, const char* v) {
        world().mod_calls.push_back(std::string("live ") + p + "/" + f + "/" + o + "=" + v);
    };
    n.mod_save_selection = [] { world().mod_calls.emplace_back("save"); };
    n.pause_present = [] { ++world().pause_presents; };
    n.sleep_ms = [](uint32_t ms) {
        // Counted before the push, so the first sleep is number 0. The hook runs last and sees the
        // time after the sleep: a first sleep of 16 ms gives it n = 0 with now_ms at 100016.
        const int n_before = static_cast<int>(world().sleeps.size());
        world().sleeps.push_back(ms);
        world().now_ms += ms;
        if (world().on_sleep) world().on_sleep(n_before);
    };
    n.now_ms = [] { return world().now_ms; };
}

inline void drop_pending_events() {
    psx::platform::Event e;
    while (psx::platform::poll_event(&e)) {}
}

// A clean host: doubles in place, nothing shown, volume and look back at start.
inline void fresh() {
    using namespace psx::frontend;
    world() = World{};
    host_event_neighbours_reset();
    install_doubles();
    event_drain_reset();
    host_osd_reset();
    // Message times follow the simulated clock, so no real waiting can age a message during a
    // test.
    host_osd_set_clock([] { return world().now_ms; });
    host_volume_reset();
    psx_video_set_scanlines(0, 0.5f);
    psx::startup::session_values_reset();
    host_exit_clear_thread_stops();
    // Last step, so that events left by an earlier test, or queued during the resets, do not reach
    // the next drain.
    drop_pending_events();
}

// Pushes the press alone; a test that needs the release pushes it itself. A failed ASSERT leaves
// only this helper, and the calling test runs on.
inline void press(const Key& k) { ASSERT_TRUE(psx::platform::push_key_event(true, k.scancode, k.key, k.modifiers, 0)); }
inline void repeat(const Key& k) {
    ASSERT_TRUE(psx::platform::push_key_repeat_event(k.scancode, k.key, k.modifiers, 0));
}

// Runs one disabled test of this binary in a child process.
inline vdz_test::ChildResult run_child_test(const std::string& name, const std::vector<std::string>& env = {}) {
    // /proc/self/exe starts the same binary again. The name must include its DISABLED_ prefix, and
    // without the flag that runs disabled tests the child would skip the test and still exit with
    // 0.
    return vdz_test::run_child({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + name}, env);
}

} // namespace drain_test
