/*
 * Holds back host input for a while after a menu or load, using two deadlines kept in s_guard.
 * Arming sets both from one clock reading, and savestate_input_guard_active, polled by the caller,
 * moves through the phases and disarms the guard itself.
 */
#include "frontend/input/pads/input_guard.h"

#include "frontend/session/host_window.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/input/pads/pad_view.h"
#include "platform/platform_gamepad.h"
#include "platform/platform_keys.h"

namespace psx::frontend {

namespace {

// Return, keypad Enter, Space and L: the keys that confirm in the menus.
constexpr int kConfirmScancodes[] = {40, 88, 44, 15};

struct GuardState {
    uint64_t hard_deadline = 0;
    uint64_t release_deadline = 0; // 0: disarmed
    uint64_t (*now_ms)() = platform::ticks_ms;
};
GuardState s_guard;

void disarm() { s_guard.hard_deadline = s_guard.release_deadline = 0; }

bool keyboard_holds_anything() {
    platform::Window* w = host_window();
    // With another window in front the keyboard counts as released.
    if (w && !platform::window_has_focus(w)) return false;
    int count = 0;
    const uint8_t* keys = platform::keyboard_state(&count);
    if (keys)
        for (int sc : kConfirmScancodes)
            if (sc < count && keys[sc]) return true;
    // Active-low: 0xFFFF means no bound key is pressed.
    return pad_from_keyboard(1) != 0xFFFF;
}

// Every gamepad counts, not only the player's: any of them may have closed the menu.
bool any_gamepad_holds_anything() {
    bool held = false;
    platform::for_each_gamepad([&](platform::Gamepad* pad) {
        // Once held is true the loop body is skipped for later gamepads too, so they cannot
        // overwrite it.
        for (int b = 0; b < platform::kGamepadButtonCount && !held; ++b) held = platform::gamepad_button(pad, b);
    });
    return held;
}

} // namespace

void input_guard_arm_windows() {
    const uint64_t now = s_guard.now_ms();
    // Armed at 1000 ms, input is blocked until 1090 and at the latest until 1700.
    s_guard.hard_deadline = now + kPadHoldMs;
    s_guard.release_deadline = now + kInputGuardMs;
}

void savestate_input_guard_arm() {
    psx_local_mouse_reset();
    input_guard_arm_windows();
}

bool savestate_input_guard_active() {
    if (s_guard.release_deadline == 0) return false;
    const uint64_t now = s_guard.now_ms();
    // Tested first, so a stuck key cannot block input past the window.
    if (now >= s_guard.release_deadline) {
        disarm();
        return false;
    }
    if (now < s_guard.hard_deadline) return true;
    if (keyboard_holds_anything() || any_gamepad_holds_anything()) return true;
    // The first poll that finds everything up ends the guard; a key pressed afterwards gets
    // through.
    disarm();
    return false;
}

bool savestate_pads_held() { return s_guard.release_deadline != 0 && s_guard.now_ms() < s_guard.hard_deadline; }

void input_guard_set_clock(uint64_t (*now_ms)()) { s_guard.now_ms = now_ms ? now_ms : platform::ticks_ms; }

void input_guard_reset() { s_guard = GuardState{}; }

} // namespace psx::frontend
