/*
 * Keeps the host responsive while the guest stands still, with one loop each for a host pause, the
 * save-state menu and the rewind view. A round drains the platform's events, acts on what is held
 * down, then presents a held picture and sleeps briefly. Key events and polled buttons meet in the
 * shared menu state, where earlier readings are kept to tell a new press from a held one. Clock,
 * input and presentation calls go through a replaceable table. On the way out each loop resets the
 * mouse and arms the input guard, so that a button still held does not reach the game.
 */
#include "frontend/pause/pause_loops.h"

#include <algorithm>

#include "debug/rings/debug_hooks.h"
#include "machine/core/post_mortem.h"
#include "frontend/frame/fps_telemetry.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/session/host_exit.h"
#include "frontend/host_hooks.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/menus/host_menus.h"
#include "frontend/session/host_window.h"
#include "frontend/input/mouse/local_mouse_host.h"
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_audio.h"
#include "platform/platform_events.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"
#include "frontend/present/present_paths.h"
#include "frontend/present/present_smoothing.h"
#include "frontend/menus/savestate_menu.h"
#include "frontend/osd/savestate_notices.h"
#include "frontend/menus/savestate_seams.h"
#include "frontend/video/dynres_step.h"
#include "gpu/depth24.h"
#include "machine/seams/devices.h"
#include "render_gl/present/frame_pacer.h"
#include "render_gl/present/gl_presenter.h"
#include "render_vk/vk_presenter.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

// Sleeping 8 ms a round holds a loop to at most about 125 rounds a second.
constexpr uint32_t kLoopDelayMs = 8;
constexpr uint32_t kHeadlessDelayMs = 1;
constexpr uint64_t kRepeatMs = 160;
// A little under half of the axis's travel of 32767, so slight drift does not move a selection.
constexpr int kStickThreshold = 16000;
constexpr int kSlots = 12;

// Pad bits, active low.
constexpr uint16_t kPadSelect = 1u << 0, kPadStart = 1u << 3, kPadUp = 1u << 4, kPadRight = 1u << 5, kPadDown = 1u << 6,
                   kPadLeft = 1u << 7, kPadL1 = 1u << 10, kPadR1 = 1u << 11, kPadTriangle = 1u << 12,
                   kPadCircle = 1u << 13, kPadCross = 1u << 14, kPadSquare = 1u << 15;

bool pressed(uint16_t pad, uint16_t bit) { return (pad & bit) == 0; }

// Key codes and scan codes of the menu keys; asked for each time a loop starts, since the
// platform's key table exists only once video runs.
struct MenuKeys {
    int32_t tab, del, e, f2, esc, backspace, left, right, up, down, ret, space, l, s;
    int32_t digits[kSlots]; // "1".."9", "0", "-", "=" select slots 0..11
    int sc_left, sc_right, sc_up, sc_down, sc_return, sc_space, sc_escape, sc_backspace;
};

MenuKeys menu_keys() {
    using platform::keycode_from_name;
    using platform::scancode_from_name;
    MenuKeys k{};
    k.tab = keycode_from_name("Tab");
    k.del = keycode_from_name("Delete");
    k.e = keycode_from_name("E");
    k.f2 = keycode_from_name("F2");
    k.esc = keycode_from_name("Escape");
    k.backspace = keycode_from_name("Backspace");
    k.left = keycode_from_name("Left");
    k.right = keycode_from_name("Right");
    k.up = keycode_from_name("Up");
    k.down = keycode_from_name("Down");
    k.ret = keycode_from_name("Return");
    k.space = keycode_from_name("Space");
    k.l = keycode_from_name("L");
    k.s = keycode_from_name("S");
    const char* digit_names[kSlots] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="};
    for (int i = 0; i < kSlots; ++i) k.digits[i] = keycode_from_name(digit_names[i]);
    k.sc_left = scancode_from_name("Left");
    k.sc_right = scancode_from_name("Right");
    k.sc_up = scancode_from_name("Up");
    k.sc_down = scancode_from_name("Down");
    k.sc_return = scancode_from_name("Return");
    k.sc_space = scancode_from_name("Space");
    k.sc_escape = scancode_from_name("Escape");
    k.sc_backspace = scancode_from_name("Backspace");
    return k;
}

// Without a window there is no focus to lose, so the keyboard counts.
bool focus_or_no_window() {
    platform::Window* w = host_window();
    return !w || platform::window_has_focus(w);
}

uint16_t real_pad_word() { return player1_menu_pad_word(); }

int real_stick_x() { return g_player.gamepad ? platform::gamepad_axis(g_player.gamepad, 0) : 0; }

bool real_shortcut_down() {
    return hotkey_shortcut_down(kSlotSavestateMenu, psx::startup::session_values().savestate_menu_code) != 0;
}

void real_audio_paused(int paused) { psx_sdl_audio_set_paused(0, paused); }


bool real_headless() { return psx::startup::session_values().headless; }

// Entries are matched to the struct's fields by position, so a new field needs its function at the
// same place here.
const PauseLoopNeighbours kRealNeighbours{
    platform::ticks_ms, platform::delay_ms, platform::keyboard_state, focus_or_no_window,
    real_pad_word,      real_stick_x,       real_shortcut_down,       rewind_pause_present,
    host_pause_service, real_audio_paused,  refresh_player_devices,   psx_local_mouse_event,
    real_headless,      debug_server_poll,
};
PauseLoopNeighbours s_n = kRealNeighbours;

// A missing key array, a scan code of 0 or less and one past the array's end all read as not held.
bool key_held(int scancode) {
    int count = 0;
    const uint8_t* keys = s_n.keyboard_state(&count);
    return keys && scancode > 0 && scancode < count && keys[scancode] != 0;
}

// Clears the playing flag even when the backend has no stop call, so a second call does nothing.
void stop_jogcon_force() {
    if (!g_player.ffb_playing) return;
    const JogconFfbBackend backend = psx_jogcon_haptic_backend(&g_player.haptic);
    if (backend.stop) backend.stop(backend.context);
    g_player.ffb_playing = 0;
}

// Every entry must be paired with an exit that sets the freeze heartbeat running again:
// loop_leave, or the end of host_pause_loop, which does it itself. The force effect is stopped
// only for the menu and the rewind view.
void loop_enter(bool stop_force) {
    if (stop_force) stop_jogcon_force();
    psx_local_mouse_begin(host_window(), false);
    psx_local_mouse_reset();
    freeze_heartbeat_set_paused(1);
}

void loop_leave() {
    freeze_heartbeat_set_paused(0);
    psx_local_mouse_reset();
    savestate_input_guard_arm();
}

void iteration_end(bool headless) {
    // A termination signal ends the program here as at a VBlank: the guest stands still
    // while a pause or menu holds the host, so no VBlank would come to serve it.
    host_soft_exit_poll();
    s_n.debug_poll(0);
    if (!headless) s_n.present_held_frame();
    starvation_watchdog_heartbeat();
    // The sleep comes last, after polling and presenting, so a change made in this round is shown
    // before the wait.
    s_n.delay_ms(headless ? kHeadlessDelayMs : kLoopDelayMs);
}

// The player's pad is let go whichever pad the event names; the refresh at the end then chooses a
// device anew. The haptic side closes first, while the gamepad is still open.
void gamepad_removed() {
    psx_jogcon_haptic_close(&g_player.haptic);
    g_player.ffb_playing = 0;
    if (g_player.gamepad) {
        // Rumble is switched off while the handle is still valid; after the close there is nothing
        // to send it to.
        if (g_player.rumble_small || g_player.rumble_large) platform::gamepad_rumble(g_player.gamepad, 0, 0, 0);
        platform::gamepad_close(g_player.gamepad);
        g_player.gamepad = nullptr;
        g_player.instance = -1;
    }
    g_player.rumble_small = g_player.rumble_large = 0;
    s_n.refresh_player_devices();
}

// Quit and gamepad changes, alike in every loop; true when the event was one of them.
bool common_event(const platform::Event& e) {
    switch (e.kind) {
        case platform::EventKind::Quit: host_exit("sdl_window_close", 0);
        case platform::EventKind::GamepadRemoved: gamepad_removed(); return true;
        case platform::EventKind::GamepadAdded: s_n.refresh_player_devices(); return true;
        default: return false;
    }
}

// What the host frame must not measure or replay after a pause.
void forget_paused_time() {
    present_forget_held_frame();
    fps_telemetry_restart_window();
    smooth_60_reset();
    // No state was loaded here, but the calls made after a load serve a pause too: they drop what
    // was remembered from before it.
    gpu_depth24_on_savestate_loaded();
    gpu_vblank_clear_deferred_present();
    frame_pacer_reset(frame_pacer_shared());
    dynres_note_savestate_loaded();
}

// The order of the checks is the rule here: renaming takes every key, then come the replay
// commands, then the key that opened the menu is ignored, and only then do slot keys, closing,
// moving and submitting get their turn.
void menu_key_down(const platform::Event& e, const MenuKeys& k) {
    SavestateMenuState& m = savestate_menu_state();
    const SavestateSeams& seams = savestate_seams();
    const int32_t key = e.key;
    // Letters and digits typed into a name arrive as text events, so their key events must stop
    // here; otherwise typing "s" would also submit the slot.
    if (m.renaming) {
        if (key == k.backspace)
            savestate_menu_rename_backspace();
        else if (key == k.ret)
            savestate_menu_rename_commit();
        else if (key == k.esc)
            savestate_menu_rename_cancel();
        return;
    }
    if (key == k.tab) {
        savestate_menu_switch_tab();
        return;
    }
    // Delete and F2 need a replay in the selected slot. Without one they fall through to the code
    // below and merely cancel a pending delete.
    const bool replay_exists = m.replays && seams.replay_slot_exists(m.selected);
    if (key == k.del && replay_exists) {
        savestate_menu_delete_press();
        return;
    }
    if (key == k.e && m.replays) {
        savestate_menu_export();
        return;
    }
    if (key == k.f2 && replay_exists) {
        savestate_menu_rename_begin();
        return;
    }
    // A pending delete lasts only until some other key gets this far, so the confirming press has
    // to follow without one.
    m.pending_delete = -1;
    // The key that opened the menu does nothing until its release clears opening_key; otherwise it
    // could close the menu again at once.
    if (m.opening_key != 0 && key == m.opening_key) return;
    for (int slot = 0; slot < kSlots; ++slot)
        if (key == k.digits[slot]) {
            savestate_menu_select(slot);
            return;
        }
    if (host_keymap_match_event(kKeymapSaveStateMenu, key, e.scancode, e.modifiers) || key == k.esc ||
        key == k.backspace) {
        savestate_menu_close();
    } else if (key == k.left || key == k.up) {
        // The move is only noted here and made by menu_poll_held. A tap that is over before the
        // poll still moves one slot, and a key still held then is not counted twice.
        m.pending_nav = -1;
    } else if (key == k.right || key == k.down) {
        m.pending_nav = 1;
    } else if (key == k.ret || key == k.space) {
        // L passes false and S passes true, so Return with Shift does what S does and Return alone
        // what L does.
        savestate_menu_submit((e.modifiers & platform::kModShift) != 0);
    } else if (key == k.l) {
        savestate_menu_submit(false);
    } else if (key == k.s) {
        savestate_menu_submit(true);
    }
}

void menu_event(const platform::Event& e, const MenuKeys& k) {
    SavestateMenuState& m = savestate_menu_state();
    switch (e.kind) {
        case platform::EventKind::TextInput:
            if (m.renaming) savestate_menu_rename_text(e.text);
            break;
        case platform::EventKind::KeyDown:
            // The platform's key repeats are dropped; repeating a move while a key is held is
            // timed in menu_poll_held.
            if (!e.repeat) menu_key_down(e, k);
            break;
        case platform::EventKind::KeyUp:
            if (m.opening_key != 0 && e.key == m.opening_key) m.opening_key = 0;
            break;
        default: common_event(e); break;
    }
}

// Steps 2 to 9 of an iteration: the pad, the held keys and the auto-repeat.
void menu_poll_held(const MenuKeys& k) {
    SavestateMenuState& m = savestate_menu_state();
    const uint64_t now = s_n.now_ms();
    const uint16_t pad = s_n.player1_pad_word();
    const int stick = s_n.player1_stick_x();

    // L1 and R1 count as one button: pressing the second while the first is held is no new press.
    const bool shoulder = pressed(pad, kPadL1) || pressed(pad, kPadR1);
    const bool triangle = pressed(pad, kPadTriangle);
    const bool cross = pressed(pad, kPadCross);
    const bool square = pressed(pad, kPadSquare);
    const bool shortcut = s_n.savestate_shortcut_down();
    // The shortcut closes the menu only on a fresh press, and not while the latch is set. The
    // latch falls once the shortcut is seen released, so a press carried in from before cannot
    // close the menu; the next one can.
    const bool close = pressed(pad, kPadCircle) || (shortcut && !m.prev_shortcut && !m.shortcut_latch);
    if (m.shortcut_latch && !shortcut) m.shortcut_latch = false;
    const bool new_shoulder = shoulder && !m.prev_shoulder, new_triangle = triangle && !m.prev_triangle;
    const bool new_cross = cross && !m.prev_cross, new_square = square && !m.prev_square;
    const bool new_close = close && !m.prev_close;
    // Remembered in rename mode too, so that a button held while typing is no new press
    // when typing ends.
    m.prev_shoulder = shoulder;
    m.prev_triangle = triangle;
    m.prev_cross = cross;
    m.prev_square = square;
    m.prev_close = close;
    m.prev_shortcut = shortcut;
    if (m.renaming) return;

    if (new_shoulder) savestate_menu_switch_tab();
    if (new_triangle && m.replays && savestate_seams().replay_slot_exists(m.selected)) savestate_menu_delete_press();

    const bool focus = s_n.keyboard_focus();
    // A noted key press counts like a held direction for this one poll. If both directions are
    // held, forward wins.
    const bool forward = m.pending_nav > 0 || (focus && (key_held(k.sc_right) || key_held(k.sc_down))) ||
                         pressed(pad, kPadRight) || pressed(pad, kPadDown) || stick > kStickThreshold;
    const bool back = m.pending_nav < 0 || (focus && (key_held(k.sc_left) || key_held(k.sc_up))) ||
                      pressed(pad, kPadUp) || pressed(pad, kPadLeft) || stick < -kStickThreshold;
    const int direction = forward ? 1 : back ? -1 : 0;
    m.pending_nav = 0;

    // Each action asks again whether the menu is open, because one before it may have closed it in
    // this same poll.
    if (new_cross && m.open) savestate_menu_submit(false);
    if (new_square && m.open) {
        if (m.replays) {
            savestate_menu_export();
        } else if (savestate_submit_slot(m.selected, true) && m.open) {
            savestate_menu_close_silent();
        }
    }
    if (new_close && m.open) savestate_menu_close();

    if (direction == 0) {
        // Forgetting the direction on release lets the next press move at once, even within the
        // repeat time.
        m.last_direction = 0;
    } else if (direction != m.last_direction || now - m.last_move_ms >= kRepeatMs) {
        // The selection wraps at both ends. Back from slot 0 gives -1, whose remainder is still -1
        // in C++, hence the added 12 and second remainder: slot 11. Forward from 11 gives 0.
        savestate_menu_select(((m.selected + direction) % kSlots + kSlots) % kSlots);
        m.last_direction = direction;
        m.last_move_ms = now;
    }
}

} // namespace

uint16_t player1_menu_pad_word() {
    // Analog is passed as true so that stick bindings press no buttons; the menus read the stick
    // on its own. No button is ignored here, so those hidden from the game still work in menus.
    if (g_player.device == kDeviceGamepad && g_player.gamepad)
        return controller_pad_buttons(controller_map_for(g_player), g_player.gamepad, true, g_player.deadzone, 0);
    if (g_player.device == kDeviceKeyboard && s_n.keyboard_focus()) {
        int count = 0;
        const uint8_t* keys = s_n.keyboard_state(&count);
        // The array is handed on as it is, so it must cover every scan code; a shorter one counts
        // as nothing pressed.
        if (keys && count >= platform::kScancodeCount) return psx_keybinds_pad_word(keys, 1);
    }
    return 0xFFFF;
}

// Runs until the pause depth is back to 0, which has to come from the service call or from an
// event's handler, since the loop does not change it. Unlike the other two loops it also pauses
// audio, and afterwards forgets the paused time.
void host_pause_loop() {
    const bool headless = s_n.headless();
    loop_enter(false);
    s_n.audio_set_paused(1);
    while (psx_host_pause_depth() > 0) {
        platform::Event e;
        while (!headless && platform::poll_event(&e)) {
            // The mouse sees an event first, then the input sink, then the common handling;
            // whoever takes it keeps it from the rest.
            if (s_n.local_mouse_event(&e)) continue;
            if (psx_host_input_sink_dispatch(&e)) continue;
            common_event(e);
        }
        s_n.host_pause_service();
        iteration_end(headless);
    }
    s_n.audio_set_paused(0);
    freeze_heartbeat_set_paused(0);
    forget_paused_time();
    psx_local_mouse_reset();
    savestate_input_guard_arm();
}

void savestate_menu_host_pause_loop() {
    const MenuKeys keys = menu_keys();
    loop_enter(true);
    SavestateMenuState& m = savestate_menu_state();
    while (m.open) {
        platform::Event e;
        // Events after the one that closed the menu stay queued for the host frame.
        while (m.open && platform::poll_event(&e)) {
            if (s_n.local_mouse_event(&e)) continue;
            menu_event(e, keys);
        }
        // An event just handled may have closed the menu, and held buttons must not act on a
        // closed one.
        if (m.open) menu_poll_held(keys);
        iteration_end(false);
    }
    loop_leave();
}

void rewind_host_pause_loop() {
    const bool headless = s_n.headless();
    loop_enter(true);
    const SavestateSeams& seams = savestate_seams();
    while (seams.rewind_is_open()) {
        // Headless rounds read no platform events, but navigation is still polled so that the view
        // can be worked and closed.
        if (headless) {
            rewind_poll_nav(s_n.now_ms());
            iteration_end(true);
            continue;
        }
        platform::Event e;
        while (platform::poll_event(&e)) {
            if (s_n.local_mouse_event(&e)) continue;
            if (common_event(e)) continue;
            // The rewind key closes the view it opened. Key repeats are left out, as holding the
            // key would otherwise flip the view open and shut.
            if (e.kind == platform::EventKind::KeyDown && !e.repeat &&
                host_keymap_match_event(kKeymapRewind, e.key, e.scancode, e.modifiers))
                seams.rewind_toggle();
        }
        rewind_poll_nav(s_n.now_ms());
        iteration_end(false);
    }
    loop_leave();
}

void rewind_poll_nav(uint64_t now_ms) {
    // Looked up on the first call and kept from then on, so that call must not come before video
    // runs.
    static const MenuKeys k = menu_keys();
    const bool focus = s_n.keyboard_focus();
    const uint16_t pad = s_n.player1_pad_word();
    const int stick = s_n.player1_stick_x();
    const bool left = (focus && key_held(k.sc_left)) || pressed(pad, kPadLeft) || stick < -kStickThreshold;
    const bool right = (focus && key_held(k.sc_right)) || pressed(pad, kPadRight) || stick > kStickThreshold;
    const bool load_key = focus && (key_held(k.sc_return) || key_held(k.sc_space));
    const bool load = load_key || pressed(pad, kPadCross);
    // Return is also the keyboard pad's Start: while a load key is held, Start and Select
    // (which may be that very key) must not close the view the key is loading from.
    const bool close = (focus && (key_held(k.sc_escape) || key_held(k.sc_backspace))) || pressed(pad, kPadCircle) ||
                       (!load_key && (pressed(pad, kPadSelect) || pressed(pad, kPadStart)));
    // What is held now is passed on with the time, not just new presses, and left and right may
    // both be true.
    savestate_seams().rewind_nav_held(left, right, load, close, now_ms);
}

void rewind_pause_present() {
    // The tick comes first, so the picture presented below follows whatever it changed.
    savestate_seams().rewind_present_tick(s_n.now_ms());
    const auto& session = psx::startup::session_values();
    if (session.gl_presenter) {
        gl_renderer_set_interpolation_suspended(1);
        // With no last picture to hold, a blank one is presented instead; the Vulkan path does the
        // same.
        if (!gl_renderer_present_hold_last()) gl_renderer_present_blank();
    } else if (session.vk_presenter) {
        if (!vk_renderer_present_hold_last()) vk_renderer_present_blank();
    } else {
        present_hold_software_frame();
    }
}

// This is the live table: a replaced entry is used from the next call until pause_loops_reset puts
// the real ones back.
PauseLoopNeighbours& pause_loop_neighbours() { return s_n; }
void pause_loops_reset() { s_n = kRealNeighbours; }

} // namespace psx::frontend
