/*
 * Turns player 1's gamepad and the keyboard into menu, rewind and fast-forward actions. Live
 * device state is compared with latches in s_hk, so a chord held over many frames acts once, while
 * fast_forward_wanted combines the fast-forward latch with keys held right now. Calls that open
 * menus, toggle rewind, refresh devices or read the clock go through the table s_hn, which
 * hotkeys_reset puts back to the real functions. The reservation step stands apart: it computes
 * the button mask that hidden_pad_buttons hands out.
 */
#include "frontend/input/hotkeys/hotkeys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/frame/fast_forward.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/menus/host_menus.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/input/pads/pad_input.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"
#include "savestate/rewind/rewind.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr int32_t kCodeBase = 1000;
constexpr int kButtonBack = 4;
constexpr int kButtonLeftStick = 7;
constexpr int kKeymapFastForward = 1;
constexpr uint64_t kReopenRetryMs = 499;
constexpr uint32_t kMessageMs = 900;

struct HotkeyState {
    uint32_t reserved = 0;
    // Reserved buttons that are down, kept here until released even if their reservation ends
    // first.
    uint32_t held = 0;
    uint32_t hidden = 0;
    int chord_latch = 0;
    int slot_latch[4] = {}; // slots 0, 1 and 3; slot 2's place is the fast-forward key
    int latched = 0;
    uint64_t retry_stamp = 0;
};

HotkeyState s_hk;

void open_savestate_menu_from_pad() { savestate_menu_toggle(0); }
bool runtime_menu_open() { return psx_runtime_menu_open(); }

const HotkeyNeighbours kRealNeighbours{
    open_savestate_menu_from_pad, [] { psx_rewind_toggle(); }, runtime_menu_open,
    refresh_player_devices,       psx_local_mouse_reset,       platform::ticks_ms,
};
HotkeyNeighbours s_hn = kRealNeighbours;

const auto& session() { return psx::startup::session_values(); }

int32_t slot_code(int slot) {
    switch (slot) {
        case kSlotRewind: return session().rewind_code;
        case kSlotSavestateMenu: return session().savestate_menu_code;
        case kSlotFastForward: return session().fast_forward_code;
        default: return session().fast_forward_toggle_code;
    }
}

// Codes up to 1000 carry no button mask and give 0; 1032 gives mask 32, which is button 5 alone.
uint32_t code_mask(int32_t code) { return code > kCodeBase ? static_cast<uint32_t>(code - kCodeBase) : 0; }
bool single_bit(uint32_t m) { return m && !(m & (m - 1)); }

platform::Gamepad* player1_pad() { return g_player.gamepad; }

bool window_focused_or_absent() {
    platform::Window* w = host_window();
    return !w || platform::window_has_focus(w);
}

bool keyboard_fast_forward() {
    if (!window_focused_or_absent()) return false;
    int count = 0;
    const uint8_t* state = platform::keyboard_state(&count);
    // The zeroed copy has full size whatever count says, so scan codes beyond a short state read
    // as released.
    uint8_t keys[platform::kScancodeCount] = {};
    if (state) std::memcpy(keys, state, std::min(count, platform::kScancodeCount));
    // Keys the local mouse policy has taken over do not also hold the hotkey.
    uint8_t host_keys[platform::kScancodeCount];
    psx_keybinds_host_keys(state ? keys : nullptr, host_keys);
    return host_keymap_down(kKeymapFastForward, host_keys, platform::keyboard_modifiers());
}

} // namespace

void fast_forward_show_speed(bool locked) {
    const double m = manual_fast_forward_multiplier();
    char text[40];
    if (m < 0)
        std::snprintf(text, sizeof text, locked ? "Fast forward: max (locked)" : "Fast forward: max");
    else
        std::snprintf(text, sizeof text, locked ? "Fast forward: %.1fx (locked)" : "Fast forward: %.1fx", m);
    host_osd_push(text, kMessageMs);
}

namespace {

// Press edge of a hotkey against its latch; the latch follows the state.
bool press_edge(int& latch, bool down) {
    const bool edge = down && !latch;
    latch = down ? 1 : 0;
    return edge;
}

} // namespace

uint32_t hidden_pad_buttons() { return s_hk.hidden; }
bool fast_forward_latched() { return s_hk.latched != 0; }

void fast_forward_toggle_flip() {
    s_hk.latched = !s_hk.latched;
    if (!s_hk.latched)
        host_osd_push("Fast forward: off", kMessageMs);
    else
        fast_forward_show_speed(true);
}

bool fast_forward_wanted() {
    if (s_hk.latched) return true;
    // In toggle mode a press flips the latch instead; reading the held key here too would keep
    // fast forward running during the very press that switched it off.
    if (session().fast_forward_toggle) return false;
    return keyboard_fast_forward() || hotkey_shortcut_down(kSlotFastForward, slot_code(kSlotFastForward));
}

HotkeyNeighbours& hotkey_neighbours() { return s_hn; }

void hotkeys_reset() {
    s_hk = HotkeyState{};
    s_hn = kRealNeighbours;
}

// A.
void gamepad_hotkey_reservation() {
    const uint32_t direct = mod_presentation().direct_shortcuts;
    uint32_t reserved = 0;
    for (int slot = 0; slot < 4; ++slot) {
        if (!((direct >> slot) & 1u)) continue;
        const uint32_t m = code_mask(slot_code(slot));
        // Button combinations are not reserved: code 1048 has mask 48, buttons 4 and 5, and is
        // skipped.
        if (!single_bit(m)) continue;
        // While rewind cannot be used, its button is not reserved for it; direct_shortcut_allowed
        // applies the same two conditions.
        if (slot == kSlotRewind && (!session().rewind_enabled || psx_rewind_title_blocked())) continue;
        reserved |= m;
    }
    uint32_t pressed = 0;
    if (platform::Gamepad* pad = player1_pad())
        for (int b = 0; b < platform::kGamepadButtonCount; ++b)
            if (platform::gamepad_button(pad, b)) pressed |= 1u << b;
    s_hk.reserved = reserved;
    // The old held mask feeds the new one: if button 5 is down when its reservation ends, held
    // stays 32 and the button remains hidden until it is let go.
    s_hk.held = pressed & (reserved | s_hk.held);
    s_hk.hidden = s_hk.held | reserved;
}

// B.1.
void menu_chord() {
    platform::Gamepad* pad = player1_pad();
    const bool back = pad && platform::gamepad_button(pad, kButtonBack);
    const int stick = back && platform::gamepad_button(pad, kButtonLeftStick) ? 1 : 0;
    if (back && stick && !s_hk.chord_latch && window_focused_or_absent() && !savestate_menu_is_open() &&
        !psx_rewind_is_open())
        s_hn.runtime_menu_open();
    // The latch follows the chord even when the menu was not opened, so a chord pressed without
    // focus does not open it once focus returns.
    s_hk.chord_latch = back ? stick : 0;
}

void menu_chord_set_latch(bool held) { s_hk.chord_latch = held ? 1 : 0; }

// B.2.
void player1_gamepad_reopen() {
    if (g_player.device != kDeviceGamepad) return;
    const uint64_t now = s_hn.now_ms();
    if (g_player.gamepad) {
        if (platform::gamepad_attached(g_player.gamepad)) return;
        std::fprintf(stderr, "vavadadiz input: detached controller slot=%d instance=%d; recovering\n", 1,
                     g_player.instance);
        s_hk.retry_stamp = now;
        s_hn.refresh_player_devices();
        return;
    }
    // With a stamp of 1000 the next try comes at 1500, since a difference of 499 is not enough.
    // This keeps a missing pad from causing a device refresh every frame.
    if (now - s_hk.retry_stamp > kReopenRetryMs) {
        s_hn.refresh_player_devices();
        s_hk.retry_stamp = now;
    }
}

// B.3 to B.6.
void hotkeys_and_fast_forward_latch() {
    const bool savestate = hotkey_shortcut_down(kSlotSavestateMenu, slot_code(kSlotSavestateMenu)) != 0;
    // press_edge stands first so that the latch is updated even while rewind is open; otherwise a
    // shortcut held until rewind closes would count as a new press.
    if (press_edge(s_hk.slot_latch[kSlotSavestateMenu], savestate) && !psx_rewind_is_open())
        s_hn.savestate_menu_toggle();
    const bool rewind = hotkey_shortcut_down(kSlotRewind, slot_code(kSlotRewind)) != 0;
    if (press_edge(s_hk.slot_latch[kSlotRewind], rewind) && !psx_rewind_is_open()) {
        s_hn.local_mouse_reset();
        s_hn.rewind_toggle();
    }
    const bool lock = hotkey_shortcut_down(kSlotFastForwardToggle, slot_code(kSlotFastForwardToggle)) != 0;
    const bool held =
        keyboard_fast_forward() || hotkey_shortcut_down(kSlotFastForward, slot_code(kSlotFastForward)) != 0;
    // Both latches are updated before either flip and whatever the toggle setting is, so changing
    // that setting with the key down makes no press.
    const bool held_edge = press_edge(s_hk.slot_latch[kSlotFastForward], held);
    const bool lock_edge = press_edge(s_hk.slot_latch[kSlotFastForwardToggle], lock);
    // When the lock shortcut is down too, only its own edge may flip; two flips in one frame would
    // cancel out.
    if (session().fast_forward_toggle && held_edge && !lock) fast_forward_toggle_flip();
    if (lock_edge) fast_forward_toggle_flip();
}

// Fast replay forces the latch on and puts the player's value back afterwards, silently.
void set_fast_forward_latched(bool on) { s_hk.latched = on ? 1 : 0; }

} // namespace psx::frontend
