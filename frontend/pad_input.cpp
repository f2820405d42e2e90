/*
 * Translates the host's keyboard and gamepad into the console's button word and stick bytes and
 * hands them to the serial port. Each frame's sample is either a forced button word or player 1's
 * live device, read through its key or button bindings. Button words are active low throughout:
 * they start with every bit set and a press clears bits. The two C functions at the end shape raw
 * stick values into bytes centred on 0x80.
 */
#include "frontend/pad_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "devices/sio/sio.h"
#include "frontend/host_window.h"
#include "frontend/hotkeys.h"
#include "frontend/input/player_devices.h"
#include "frontend/keybinds.h"
#include "frontend/platform/platform_gamepad.h"
#include "frontend/platform/platform_keys.h"

namespace psx::frontend {

namespace {
constexpr uint16_t kAllReleased = 0xFFFF;
constexpr int kStickAxes = 4; // axes 0-3: the two sticks

void write_pad_word(int32_t pad_word) {
    sio_set_pad_state(pad_word >= 0 ? static_cast<uint16_t>(pad_word) : kAllReleased);
}

// Keeps the high byte of the signed 16-bit value and flips its top bit, which moves the centre to
// 0x80: -32768 gives 0x00, 0 gives 0x80 and 32767 gives 0xFF. The clamp keeps a rounded value
// beyond the range from wrapping round.
uint8_t axis_byte(double value) {
    const long v = std::clamp(std::lround(value), -32768L, 32767L);
    return static_cast<uint8_t>(((v >> 8) & 0xFF) ^ 0x80);
}

// The keyboard counts only while the game's window has the focus (or there is none).
uint16_t keyboard_buttons() {
    platform::Window* w = host_window();
    if (w && !platform::window_has_focus(w)) return kAllReleased;
    int count = 0;
    const uint8_t* state = platform::keyboard_state(&count);
    if (!state) return kAllReleased;
    // The platform's array may be shorter than kScancodeCount, so it is copied into a zeroed one
    // of full size; keys past its end read as up.
    uint8_t keys[platform::kScancodeCount] = {};
    std::memcpy(keys, state, std::min(count, platform::kScancodeCount));
    return psx_keybinds_pad_word(keys, 1);
}

// Player 1's live button word.
uint16_t player1_buttons() {
    const PlayerInput& p = g_player;
    if (p.device == kDeviceKeyboard) return keyboard_buttons();
    if (p.device != kDeviceGamepad) return kAllReleased;
    const bool analog = sio_get_pad_analog(0) == 1 || p.is_wheel;
    return controller_pad_buttons(controller_map_for(p), p.gamepad, analog, p.deadzone, hidden_pad_buttons());
}
} // namespace

// The axis must pass the dead zone, not just reach it: at 8000, a reading of 8000 is inactive and
// 8001 active. An unknown kind is never active.
bool binding_source_active(const platform::Gamepad* pad, const BindingSource& s, int32_t deadzone) {
    switch (s.kind) {
        case kSourceButton: return platform::gamepad_button(pad, s.index);
        case kSourceAxisPositive: return platform::gamepad_axis(pad, s.index) > deadzone;
        case kSourceAxisNegative: return platform::gamepad_axis(pad, s.index) < -deadzone;
        default: return false;
    }
}

uint16_t controller_pad_buttons(const ButtonMap& map, const platform::Gamepad* pad, bool analog, int32_t deadzone,
                                uint32_t ignored) {
    if (!pad) return kAllReleased;
    // A dead zone of 0 or less means the player has none set, and the global one applies.
    const int32_t dz = deadzone > 0 ? deadzone : g_input_deadzone;
    uint16_t word = kAllReleased;
    for (const PsxButtonMap& entry : map) {
        for (const BindingSource& s : entry.sources) {
            // In analog mode the sticks travel as stick bytes, so bindings to axes 0-3 must not
            // press buttons as well. Bindings to buttons and to higher axes still count.
            if (analog && s.kind != kSourceButton && s.index < kStickAxes) continue;
            // Bit n of the ignored mask hides gamepad button n. The range check comes first
            // because a shift by a negative count or by 32 and more is undefined.
            if (s.kind == kSourceButton && s.index >= 0 && s.index < 32 && (ignored >> s.index) & 1u) continue;
            if (!binding_source_active(pad, s, dz)) continue;
            word &= static_cast<uint16_t>(~entry.mask);
            if (!analog) word &= static_cast<uint16_t>(~entry.dpad_mask);
            // One active source presses the entry; the rest need no look. Entries only ever clear
            // bits, so their order in the map does not change the word.
            break;
        }
    }
    return word;
}

void sample_pad_into_sio(int32_t pad_word) {
    // A forced word sets the buttons alone; the stick bytes are written only on the live path
    // below.
    if (pad_word >= 0) {
        write_pad_word(pad_word);
        return;
    }
    sio_set_pad_state_slot(0, player1_buttons());
    uint8_t sticks[4];
    pad_sticks_for(g_player, 1, sticks, g_player.pad_type == kPadTypeNegcon);
    sio_set_pad_sticks(0, sticks[0], sticks[1], sticks[2], sticks[3]);
}

// The caller's pad is written only on success, so after false it still holds what it held before.
bool pad_ext_resolve(LivePad* out) {
    if (!out) return false;
    const PadExtOps ops = pad_ext_host_ops();
    PsxNetPad pad{};
    if (!pad_ext_resolve(&ops, 0, &pad)) return false;
    out->buttons = pad.buttons;
    out->sticks[0] = pad.lx;
    out->sticks[1] = pad.ly;
    out->sticks[2] = pad.rx;
    out->sticks[3] = pad.ry;
    return true;
}

// Headless runs have no live devices: a released pad unless a word is forced.
void sample_headless_pad_into_sio(int32_t pad_word) { write_pad_word(pad_word); }

uint64_t env_pad_hold_apply() { return 0; }


void mouse_capture_sync() {}

} // namespace psx::frontend

extern "C" {

// The dead zone works on the stick's distance from the centre, so the direction is kept. Travel
// beyond it is stretched to run from anti_deadzone up to 32767. At (24000, 32000) the distance is
// 40000, which counts as full travel: the scale is 32767 / 40000 and the bytes are 0xCC and 0xE6.
void psx_stick_to_dualshock(int32_t x, int32_t y, int32_t deadzone, int32_t anti_deadzone, uint8_t* out_x,
                            uint8_t* out_y) {
    const double dz = std::clamp(deadzone, 0, 32767);
    const double outer = std::clamp(anti_deadzone, 0, 32767);
    const double m = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    uint8_t bx = 0x80, by = 0x80;
    // A dead zone of 32767 would make the divisor below zero, and a distance of 0 would divide the
    // scale by zero; both leave the stick centred.
    if (dz < 32767 && m > dz && m > 0) {
        const double t = std::clamp((std::min(m, 32767.0) - dz) / (32767.0 - dz), 0.0, 1.0);
        const double scale = ((32767.0 - outer) * t + outer) / m;
        bx = psx::frontend::axis_byte(scale * x);
        by = psx::frontend::axis_byte(scale * y);
    }
    if (out_x) *out_x = bx;
    if (out_y) *out_y = by;
}

// The same curve for a single axis, with the sign kept by scaling the axis itself. With a dead
// zone of 8000 and no anti_deadzone, 20000 becomes 12000 / 24767 of full travel, about 15876, and
// so 0xBE.
uint8_t psx_stick_axis_to_byte(int32_t axis, int32_t deadzone, int32_t anti_deadzone) {
    const double dz = std::clamp(deadzone, 0, 32767);
    const double outer = std::clamp(anti_deadzone, 0, 32767);
    const double m = std::abs(static_cast<double>(axis));
    if (dz >= 32767 || m <= dz || m <= 0) return 0x80;
    const double t = std::clamp((std::min(m, 32767.0) - dz) / (32767.0 - dz), 0.0, 1.0);
    const double scale = ((32767.0 - outer) * t + outer) / m;
    return psx::frontend::axis_byte(scale * axis);
}

} // extern "C"
