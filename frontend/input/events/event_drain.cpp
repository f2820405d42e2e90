/*
 * Empties the platform's event queue between guest frames and turns each event that the local
 * mouse and the input sink leave alone into a host action. Key presses run through key_down, which
 * tries the bindings in a fixed order and can ask for the session's end by returning false;
 * drain_host_events passes that answer on. Menus, netplay, replays and the disc tray are reached
 * through the host_event_neighbours table. A barrier wait uses a smaller loop without hotkeys, and
 * ovl_sink decides which keys an attached menu provider gets.
 */
#include "frontend/input/events/event_drain.h"

#include <algorithm>
#include <cstdio>

#include "debug/reports/crash_trace.h"
#include "frontend/audio/host_volume.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/input/events/host_event_neighbours.h"
#include "frontend/session/host_exit.h"
#include "frontend/frame/host_frame.h"
#include "frontend/host_hooks.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/menus/menu_host.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"
#include "frontend/present/present_cadence.h"
#include "frontend/osd/savestate_notices.h"
#include "frontend/video/live_video.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyC = 99;
constexpr int32_t kKeyL = 108;
constexpr int kButtonMisc1 = 15;
constexpr int kVolumeStep = 5;

constexpr int kShortMs = 1200;
constexpr int kMessageMs = 1500;
constexpr int kNoticeMs = 2000;
constexpr int kConflictMs = 2500;

constexpr const char* kDiscUnavailable = "Disc changes are unavailable in this game mode.";

struct DrainState {
    int last_reinsert = 0;                    // the tray's answer to the last Ctrl+C, for its repeats
    int fullscreen_mode = kDesktopFullscreen; // the mode a toggle into fullscreen takes
};
DrainState s_drain;

HostEventNeighbours& nb() { return host_event_neighbours(); }

// Passes the scancode as well as the keycode, so a binding also matches by the key's position on
// the keyboard.
bool matches(int action, const platform::Event& e) {
    return host_keymap_match_event(action, e.key, e.scancode, e.modifiers);
}

// A session without a window counts as focused, so the pad-mode toggle still works there.
bool window_focused_or_absent() {
    platform::Window* w = host_window();
    return !w || platform::window_has_focus(w);
}

bool any_menu_open() { return nb().runtime_menu_is_open() || nb().savestate_menu_is_open() || nb().rewind_is_open(); }

bool is_ctrl_c(const platform::Event& e) { return e.key == kKeyC && (e.modifiers & platform::kModCtrl); }

// Gives -1 when player 1 has no open gamepad, so callers can compare ids without a null check.
int32_t player1_gamepad_id() { return g_player.gamepad ? platform::gamepad_id(g_player.gamepad) : -1; }

void show_reinsert(int result) { host_osd_push(result ? kDiscUnavailable : "CD reinsert", kMessageMs); }

void flip_mouse_capture() {
    // With another device the key does nothing here, yet key_down still counts it as handled.
    if (g_player.device != kDeviceMouse) return;
    const bool captured = nb().mouse_capture_flip();
    mouse_capture_sync();
    char label[32];
    host_keymap_label(kKeymapMouseCapture, label, sizeof label);
    char text[96];
    std::snprintf(text, sizeof text, captured ? "Mouse captured (%s releases)" : "Mouse released (%s captures)", label);
    host_osd_push(text, kMessageMs);
}

void toggle_scanlines() {
    float strength = 0;
    const int on = psx_video_get_scanlines(&strength);
    // The strength just read is handed back unchanged, so switching off and on again keeps it.
    psx_video_set_scanlines(on ? 0 : 1, strength);
    host_osd_push(on ? "Scanlines off" : "Scanlines on", kShortMs);
}

void toggle_fullscreen() {
    const int now = window_mode();
    // Remembers the fullscreen mode being left, so the next toggle returns to it: leaving mode 2
    // stores 2 and goes windowed, and the next press takes max(1, 2) = 2.
    if (now != kWindowed) s_drain.fullscreen_mode = now;
    const int mode = now != kWindowed ? kWindowed : std::max(1, s_drain.fullscreen_mode);
    // Nonzero is a failure, and the present cadence is then not applied again.
    if (psx_window_fullscreen_set(host_window(), mode) != 0) {
        host_osd_push("Fullscreen change failed", kMessageMs);
        return;
    }
    apply_present_cadence();
    log_present_cadence();
    host_osd_push(mode == kWindowed ? "Windowed" : "Fullscreen", kMessageMs);
}

// The first press of a hotkey that does not open a menu; the first action bound wins.
void first_press_action(const platform::Event& e) {
    if (matches(kKeymapReplayRecord, e)) {
        if (any_menu_open())
            host_osd_push("Close the menu to record a replay", kMessageMs);
        else
            nb().replay_toggle_record();
    } else if (matches(kKeymapRewind, e)) {
        // The mouse is reset before the replay check, so this happens even when rewind is refused.
        psx_local_mouse_reset();
        if (nb().replay_active())
            host_osd_push("Rewind is off while a replay records or plays", kMessageMs);
        else
            nb().rewind_toggle();
    } else if (matches(kKeymapSaveStateMenu, e)) {
        psx_local_mouse_reset();
        // The key goes along so that the menu can ignore it until savestate_menu_key_up sees its
        // release.
        nb().savestate_menu_toggle(static_cast<unsigned>(e.key));
    } else if (is_ctrl_c(e)) {
        // Kept because a held Ctrl+C repeats: the later key-downs show this answer again without
        // cycling the tray once more.
        s_drain.last_reinsert = nb().disc_tray_cycle(0, 2);
        show_reinsert(s_drain.last_reinsert);
    } else if (matches(kKeymapQuickSave, e) || matches(kKeymapQuickLoad, e)) {
        // One key bound to both could save over the state the player meant to load, so neither
        // runs.
        const bool save = matches(kKeymapQuickSave, e);
        if (save && matches(kKeymapQuickLoad, e))
            host_osd_push("Quick save/load bindings conflict", kNoticeMs);
        else
            nb().savestate_submit_slot(kQuickSlot, save);
    } else if (matches(kKeymapTurboToggle, e)) {
        fast_forward_toggle_flip();
    } else if (matches(kKeymapCaptureMark, e)) {
        host_osd_push("Capture mark needs a debug-tools build", kNoticeMs);
    } else if (matches(kKeymapDisplayPerf, e)) {
        fps_telemetry_toggle();
    } else if (matches(kKeymapScanlines, e)) {
        toggle_scanlines();
    }
}

// False when the session must end this frame.
bool key_down(const platform::Event& e) {
    // The order matters. A first press of the pad-mode or capture key ends here; the menu key
    // comes next, then Escape in netplay, then the one-shot hotkeys. Auto-repeats skip the
    // one-shot steps and reach only the conflict check, Escape, the Ctrl+C message and the volume
    // keys.
    const bool first = !e.repeat;
    if (first && matches(kKeymapAnalogMode, e)) {
        // Without focus the press is swallowed rather than passed on to the later hotkeys.
        if (window_focused_or_absent()) nb().toggle_live_pad_mode();
        return true;
    }
    if (first && matches(kKeymapMouseCapture, e)) {
        flip_mouse_capture();
        return true;
    }
    const bool menu_key = is_menu_key(e);
    if (menu_key && is_quick_state_key(e)) {
        // Neither may win: the player would lose a state or never reach the menu.
        if (first) show_hotkey_conflict();
        return true;
    }
    // Opening can fail or be barred by the save-state menu or rewind; the key then falls through,
    // and another action bound to it can still run.
    if (first && menu_key && !nb().savestate_menu_is_open() && !nb().rewind_is_open() && nb().runtime_menu_open())
        return true;
    // Checked after the menu key, so an Escape that is bound to the menu and opens it does not end
    // the netplay session. Modifiers and repeats make no difference.
    if (e.key == kKeyEscape && nb().netplay_active()) {
        nb().netplay_soft_exit("netplay_escape");
        return false;
    }
    if (first)
        first_press_action(e);
    else if (is_ctrl_c(e))
        show_reinsert(s_drain.last_reinsert);

    // Outside the first-press test, so holding the key keeps stepping by 5. These tests also run
    // after first_press_action, so a key bound to both does both.
    if (matches(kKeymapVolumeUp, e)) host_volume_adjust(kVolumeStep);
    if (matches(kKeymapVolumeDown, e)) host_volume_adjust(-kVolumeStep);
    // Repeats are shut out, or a held key would flip the window back and forth.
    if (first && matches(kKeymapFullscreen, e)) toggle_fullscreen();
    return true;
}

void gamepad_button_down(const platform::Event& e) {
    if (e.button != kButtonMisc1 || e.gamepad_id != player1_gamepad_id()) return;
    if (g_player.device == kDeviceGamepad && window_focused_or_absent()) nb().toggle_live_pad_mode();
}

void gamepad_removed(const platform::Event& e) {
    if (e.gamepad_id != player1_gamepad_id()) return;
    close_player(g_player);
    refresh_player_devices();
}

// Known-name keys the provider never sees: the host's own debug keys.
bool host_reserved_key(const platform::Event& e) {
    // Static, so each name is looked up once, at the first call. F1 and F10 count with any
    // modifiers, L only with Ctrl.
    static const int32_t f1 = platform::keycode_from_name("F1");
    static const int32_t f10 = platform::keycode_from_name("F10");
    return e.key == f1 || e.key == f10 || (e.key == kKeyL && (e.modifiers & platform::kModCtrl));
}

} // namespace

bool is_menu_key(const platform::Event& e) { return matches(kKeymapOpenLauncher, e) || matches(kKeymapRuntimeMenu, e); }

bool is_quick_state_key(const platform::Event& e) {
    return matches(kKeymapQuickSave, e) || matches(kKeymapQuickLoad, e);
}

void show_hotkey_conflict() {
    host_osd_push("Hotkey conflict: change the menu or quick-state binding in Settings", kConflictMs);
}

void host_planned_exit(const char* origin, int code) {
    // Set before the shutdown starts, so the origin is already on record if the tear-down itself
    // goes wrong.
    psx_crash_trace_set_exit_origin(origin);
    nb().shutdown_runtime();
    host_exit(origin, code);
}

bool drain_host_events() {
    platform::Event event;
    while (platform::poll_event(&event)) {
        // The mouse is asked first, and an event it consumes never reaches the sink; one consumed
        // by either skips the switch below.
        if (nb().local_mouse_event(&event) || psx_host_input_sink_dispatch(&event)) continue;
        switch (event.kind) {
            case platform::EventKind::Quit:
                if (nb().netplay_active()) {
                    // Only the session ends here: returning false leaves the process running and
                    // the remaining events queued.
                    nb().netplay_soft_exit("sdl_window_close");
                    return false;
                }
                // Does not return, so Quit cannot fall through into KeyDown.
                host_planned_exit("sdl_window_close", 0);
            case platform::EventKind::KeyDown:
                if (!key_down(event)) return false;
                break;
            case platform::EventKind::KeyUp:
                // A key tapped within one frame: the save-state menu it opened ignores that
                // key until it is released, and the release is drained here.
                nb().savestate_menu_key_up(event.key);
                break;
            case platform::EventKind::GamepadButtonDown: gamepad_button_down(event); break;
            case platform::EventKind::GamepadAdded: refresh_player_devices(); break;
            case platform::EventKind::GamepadRemoved: gamepad_removed(event); break;
            default: break; // the other kinds mean nothing to the host here
        }
    }
    return true;
}

int ovl_sink(const platform::Event* event, void*) {
    const PsxMenuProvider* p = menu_attached_provider();
    if (!p || !event || !p->event) return 0;
    // A provider without is_open counts as closed.
    const int captured = p->is_open ? (p->is_open(p->context) != 0) : 0;
    // Events other than key-downs go straight to the provider, and so do menu keys when it has no
    // set_open to act on them.
    if (event->kind != platform::EventKind::KeyDown || !p->set_open) return p->event(p->context, event);
    if (!is_menu_key(*event)) {
        // Left to the host while the menu is closed and swallowed while it is open. Ctrl+F10 shows
        // the case: by default it is no menu key, since the launcher wants plain F10, so with the
        // menu closed this returns 0 and the mouse capture toggle can have it.
        if (host_reserved_key(*event)) return captured;
        return p->event(p->context, event);
    }
    const bool first = !event->repeat;
    if (is_quick_state_key(*event)) {
        if (first) show_hotkey_conflict();
        return 1;
    }
    // Toggles on a first press. Repeats, and presses made while the save-state menu or rewind is
    // open, change nothing but still return 1, which keeps key_down from opening the runtime menu
    // as well.
    if (first && !nb().savestate_menu_is_open() && !nb().rewind_is_open()) p->set_open(p->context, captured ? 0 : 1);
    return 1;
}

void ovl_draw(int width, int height, void*) {
    const PsxMenuProvider* p = menu_attached_provider();
    if (p && p->draw) p->draw(p->context, width, height);
}

bool local_mouse_live(int32_t pad_word) {
    return pad_ext_live(host_input_context(pad_word, psx::startup::session_values().headless));
}

// Unlike the main drain, this does not ask the local mouse or run hotkeys, and Escape counts
// without a netplay check. It returns at the first ending and leaves later events queued; the
// result is a string literal, so nobody frees it.
const char* netplay_barrier_drain_events() {
    platform::Event event;
    while (platform::poll_event(&event)) {
        if (psx_host_input_sink_dispatch(&event)) continue;
        switch (event.kind) {
            case platform::EventKind::Quit: return "sdl_window_close";
            case platform::EventKind::KeyDown:
                if (event.key == kKeyEscape) return "netplay_barrier_escape";
                break;
            case platform::EventKind::GamepadAdded: refresh_player_devices(); break;
            case platform::EventKind::GamepadRemoved: gamepad_removed(event); break;
            default: break;
        }
    }
    return nullptr;
}

void event_drain_reset() { s_drain = DrainState{}; }

} // namespace psx::frontend
