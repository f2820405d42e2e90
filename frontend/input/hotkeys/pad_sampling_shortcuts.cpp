// Gamepad hotkey shortcuts of player 1: a button or stick direction with Back held, or a
// combination of buttons.
#include "frontend/input/hotkeys/hotkeys.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/session/mod_presentation.h"
#include "platform/platform_gamepad.h"
#include "savestate/rewind/rewind.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr int kButtonBack = 4;
constexpr int32_t kBackButtonFirst = 1, kBackButtonLast = 26;
constexpr int32_t kBackAxisFirst = 100, kBackAxisLast = 111;
constexpr int32_t kComboBase = 1000;
constexpr int kAxisThreshold = 16000;

// A mod may let one button alone trigger a hotkey; rewind needs rewind on and allowed too.
bool direct_shortcut_allowed(int hotkey) {
    if (hotkey < 0 || hotkey > 31 || !((mod_presentation().direct_shortcuts >> hotkey) & 1u)) return false;
    if (hotkey == kSlotRewind) return psx::startup::session_values().rewind_enabled && !psx_rewind_title_blocked();
    return true;
}

} // namespace

int hotkey_shortcut_down(int hotkey, int32_t code) {
    const platform::Gamepad* pad = g_player.gamepad;
    if (!pad || code <= 0) return 0;
    const bool back = platform::gamepad_button(pad, kButtonBack);
    if (code >= kBackButtonFirst && code <= kBackButtonLast)
        return back && platform::gamepad_button(pad, code - 1) ? 1 : 0;
    if (code >= kBackAxisFirst && code <= kBackAxisLast) {
        const int axis = (code - kBackAxisFirst) / 2;
        const int16_t v = platform::gamepad_axis(pad, axis);
        const bool past = (code & 1) ? v > kAxisThreshold : v < -kAxisThreshold;
        return back && past ? 1 : 0;
    }
    if (code <= kComboBase) return 0;
    const uint32_t mask = static_cast<uint32_t>(code - kComboBase);
    if (mask >> platform::kGamepadButtonCount) return 0;
    for (int b = 0; b < platform::kGamepadButtonCount; ++b)
        if (((mask >> b) & 1u) && !platform::gamepad_button(pad, b)) return 0;
    const bool single = (mask & (mask - 1)) == 0;
    if (single && !direct_shortcut_allowed(hotkey) && !back) return 0;
    return 1;
}

} // namespace psx::frontend
