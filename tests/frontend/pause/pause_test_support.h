// Fakes behind the save-state, replay, rewind and netplay seams, and a scripted clock for
// the pause loops: every wait of a loop advances the clock and runs the next scripted step.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "frontend/session/host_exit.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/menus/host_menus.h"
#include "frontend/osd/host_osd.h"
#include "frontend/pause/pause_loops.h"
#include "platform/platform_events.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"
#include "frontend/menus/savestate_menu.h"
#include "frontend/menus/savestate_panel.h"
#include "frontend/menus/savestate_seams.h"

namespace pause_test {

// Stands in for the world around the pause code. The fake seams answer queries from one shared
// FakeStates and write each request into its call log, so a test can compare the log as a list.
// The fake neighbours do the same for time, input and presentation with one shared Loop, whose
// clock moves when a loop waits. Both install functions replace their state with a fresh object
// first, so they must run before a test sets its own values.
struct FakeStates {
    bool blocked = false;
    bool netplay = false;
    bool host = false;
    bool savestates_supported = true;
    // Indexed by slot: 0 to 11 are the menu's slots and 12 is the quick save. Replays have no such
    // extra slot, hence 12 entries below.
    bool existing[13] = {};
    bool replays[12] = {};
    std::string replay_names[12];
    bool replay_thumb[12] = {};
    bool rename_ok = true;
    bool play_ok = true;
    int replay_state = 0;
    bool rewind_open = false;
    int thumb_reads = 0;
    std::vector<std::string> calls;
};

// A static inside an inline function gives one object for the whole program, so the seams and the
// test see the same state in whatever source file they are.
inline FakeStates& fake() {
    static FakeStates f;
    return f;
}

inline void note(const std::string& call) { fake().calls.push_back(call); }

inline void install_fake_seams() {
    fake() = FakeStates{};
    psx::frontend::SavestateSeams& s = psx::frontend::savestate_seams();
    s.title_blocked = [] { return fake().blocked ? 1 : 0; };
    s.request_save = [](int slot) {
        note("save " + std::to_string(slot));
        return 1;
    };
    s.request_load = [](int slot) {
        note("load " + std::to_string(slot));
        return 1;
    };
    // The range is tested before the array is read, so a slot outside 0 to 12 answers 0 instead of
    // reading past the end.
    s.slot_exists = [](int slot) { return slot >= 0 && slot <= 12 && fake().existing[slot] ? 1 : 0; };
    s.slot_mtime = [](int, time_t*) { return 0; };
    // Reports that there is no picture but counts the call, which lets the panel tests tell a full
    // render from a reused one.
    s.read_thumb = [](int, uint32_t*, int, int) {
        ++fake().thumb_reads;
        return 0;
    };
    s.replay_state = [] { return fake().replay_state; };
    s.replay_slot_exists = [](int slot) { return slot >= 0 && slot < 12 && fake().replays[slot] ? 1 : 0; };
    // An absent slot returns 0 and leaves both buffers untouched. The thumbnail pointer may be
    // null, and its 128 x 96 pixels are filled with one flat colour if the slot is marked as
    // having a picture.
    s.replay_slot_info = [](int slot, char* name, size_t size, uint32_t* thumb) {
        if (slot < 0 || slot >= 12 || !fake().replays[slot]) return 0;
        std::snprintf(name, size, "%s", fake().replay_names[slot].c_str());
        if (thumb && fake().replay_thumb[slot])
            for (int i = 0; i < 128 * 96; ++i) thumb[i] = 0xFF336699u;
        return 1;
    };
    s.replay_slot_path = [](int, char* path, size_t size) {
        // With a size of 0 there is no room even for the terminator.
        if (size) path[0] = '\0';
        return 0;
    };
    s.replay_delete = [](int slot) {
        note("delete " + std::to_string(slot));
        // The slot really goes away, so a later query no longer finds the replay.
        fake().replays[slot] = false;
        return 1;
    };
    // Logs the new name and leaves replay_names as it was, so tests check the call and not a
    // changed list. rename_ok chooses the result.
    s.replay_rename = [](int slot, const char* name) {
        note("rename " + std::to_string(slot) + " " + name);
        return fake().rename_ok ? 1 : 0;
    };
    s.replay_export = [](int slot, char* path, size_t size) {
        note("export " + std::to_string(slot));
        std::snprintf(path, size, "/exports/replay.zuridi");
        return 1;
    };
    s.replay_play = [](int slot) {
        note("play " + std::to_string(slot));
        return fake().play_ok ? 1 : 0;
    };
    s.rewind_is_open = [] { return fake().rewind_open ? 1 : 0; };
    s.rewind_toggle = [] {
        note("rewind toggle");
        // Flipping the flag is what ends the rewind loop, since rewind_is_open reads it.
        fake().rewind_open = !fake().rewind_open;
    };
    s.rewind_nav_held = [](int, int, int, int, uint64_t) {};
    s.rewind_present_tick = [](uint64_t) {};
    s.netplay_active = [] { return fake().netplay ? 1 : 0; };
    s.netplay_is_host = [] { return fake().host ? 1 : 0; };
    s.netplay_savestates_supported = [] { return fake().savestates_supported ? 1 : 0; };
    s.netplay_request_save = [](int slot) {
        note("netplay save " + std::to_string(slot));
        return 1;
    };
    s.netplay_request_load = [](int slot) {
        note("netplay load " + std::to_string(slot));
        return 1;
    };
}

// The loops' world: a clock that only the loops' waits move, held keys, the pad word.
struct Loop {
    uint64_t now = 100000;
    std::vector<uint32_t> delays;
    int presents = 0;
    uint8_t keys[psx::platform::kScancodeCount] = {};
    // All ones means no button is pressed, since a pressed button clears its bit.
    uint16_t pad = 0xFFFF;
    int stick = 0;
    bool shortcut = false;
    bool headless = false;
    // Run at each wait: steps[i] at the i-th wait; after the last one the menu is closed
    // (and the pause popped) so that a faulty loop cannot hang the suite.
    std::vector<std::function<void()>> steps;
    int services = 0;
    std::function<void()> service;
};

inline Loop& loop() {
    static Loop l;
    return l;
}

inline void install_loop_world() {
    loop() = Loop{};
    psx::frontend::PauseLoopNeighbours& n = psx::frontend::pause_loop_neighbours();
    n.now_ms = [] { return loop().now; };
    // The number of earlier waits selects the step, so the first wait runs steps[0]. The clock has
    // already moved and the wait is already recorded when the step runs, so a step at the third
    // wait sees three entries in delays.
    n.delay_ms = [](uint32_t ms) {
        Loop& l = loop();
        l.now += ms;
        const size_t i = l.delays.size();
        l.delays.push_back(ms);
        if (i < l.steps.size()) {
            l.steps[i]();
        } else if (i > l.steps.size() + 2000) {
            // The backstop for a loop that does not end. With 3 steps it first acts at wait index
            // 2004, and it closes all three things a loop may be waiting on: the menu, the pause
            // stack and the rewind view.
            psx::frontend::savestate_menu_state().open = false;
            while (psx_host_pause_depth() > 0) psx_host_pause_pop();
            fake().rewind_open = false;
        }
    };
    // Hands out the live array, so a key set in a step is seen as held at the next turn without
    // any event.
    n.keyboard_state = [](int* count) -> const uint8_t* {
        if (count) *count = psx::platform::kScancodeCount;
        return loop().keys;
    };
    n.keyboard_focus = [] { return true; };
    n.player1_pad_word = [] { return loop().pad; };
    n.player1_stick_x = [] { return loop().stick; };
    n.savestate_shortcut_down = [] { return loop().shortcut; };
    n.present_held_frame = [] { ++loop().presents; };
    n.host_pause_service = [] {
        // Counted before the hook runs, so a hook that tests for services == 3 acts in the third
        // turn.
        ++loop().services;
        if (loop().service) loop().service();
    };
    n.audio_set_paused = [](int paused) { note(paused ? "audio paused" : "audio resumed"); };
    n.refresh_player_devices = [] { note("refresh devices"); };
    n.local_mouse_event = [](const psx::platform::Event*) { return false; };
    n.headless = [] { return loop().headless; };
}

inline int32_t key(const char* name) { return psx::platform::keycode_from_name(name); }

// Sets both the key code and the scancode, and puts the event in the real queue, so the loop polls
// it like any other. It does not mark the key as held in loop().keys; tests of held keys set that
// themselves.
inline void push_key(const char* name, bool down = true, uint16_t modifiers = 0, bool repeat = false) {
    psx::platform::Event e;
    e.kind = down ? psx::platform::EventKind::KeyDown : psx::platform::EventKind::KeyUp;
    e.key = key(name);
    e.scancode = psx::platform::scancode_from_name(name);
    e.modifiers = modifiers;
    e.repeat = repeat;
    ASSERT_TRUE(psx::platform::push_event(e)) << name;
}

inline void push_text(const char* text) {
    psx::platform::Event e;
    e.kind = psx::platform::EventKind::TextInput;
    // Text longer than the event's buffer is cut, so long input has to be pushed in several
    // pieces.
    std::snprintf(e.text, sizeof e.text, "%s", text);
    ASSERT_TRUE(psx::platform::push_event(e));
}

} // namespace pause_test
