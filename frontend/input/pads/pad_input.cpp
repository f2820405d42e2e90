/*
 * Turns gamepad buttons and stick axes into the pad's active-low word and stick bytes, and hands
 * out player 1's resolved pad as a LivePad. controller_pad_buttons walks the binding map and asks
 * binding_source_active about each source. The two C functions share one rescaling rule, by stick
 * magnitude or on a single axis, and both finish in axis_byte.
 */
#include "frontend/input/pads/pad_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "frontend/input/devices/player_devices.h"
#include "platform/platform_gamepad.h"

namespace psx::frontend {

namespace {
constexpr uint16_t kAllReleased = 0xFFFF;
constexpr int kStickAxes = 4; // axes 0-3: the two sticks

// Takes the high byte of the clamped 16-bit value and flips its sign bit: -32768 gives 0x00, 0
// gives 0x80 and 32767 gives 0xFF.
uint8_t axis_byte(double value) {
    const long v = std::clamp(std::lround(value), -32768L, 32767L);
    return static_cast<uint8_t>(((v >> 8) & 0xFF) ^ 0x80);
}

} // namespace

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
    const int32_t dz = deadzone > 0 ? deadzone : g_input_deadzone;
    uint16_t word = kAllReleased;
    for (const PsxButtonMap& entry : map) {
        for (const BindingSource& s : entry.sources) {
            // Only axes 0 to 3 are skipped, so a trigger bound to a button still presses it in
            // analog mode.
            if (analog && s.kind != kSourceButton && s.index < kStickAxes) continue;
            // The range test comes first because shifting a 32-bit value by 32 or more is
            // undefined.
            if (s.kind == kSourceButton && s.index >= 0 && s.index < 32 && (ignored >> s.index) & 1u) continue;
            if (!binding_source_active(pad, s, dz)) continue;
            word &= static_cast<uint16_t>(~entry.mask);
            if (!analog) word &= static_cast<uint16_t>(~entry.dpad_mask);
            // One held source is enough for the entry, so the rest are not read.
            break;
        }
    }
    return word;
}

bool pad_ext_resolve(LivePad* out) {
    if (!out) return false;
    const PadExtOps ops = pad_ext_host_ops();
    PsxNetPad pad{};
    // On failure `out` is left as the caller had it.
    if (!pad_ext_resolve(&ops, 0, &pad)) return false;
    out->buttons = pad.buttons;
    out->sticks[0] = pad.lx;
    out->sticks[1] = pad.ly;
    out->sticks[2] = pad.rx;
    out->sticks[3] = pad.ry;
    return true;
}


} // namespace psx::frontend

extern "C" {

void psx_stick_to_dualshock(int32_t x, int32_t y, int32_t deadzone, int32_t anti_deadzone, uint8_t* out_x,
                            uint8_t* out_y) {
    const double dz = std::clamp(deadzone, 0, 32767);
    const double outer = std::clamp(anti_deadzone, 0, 32767);
    const double m = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    uint8_t bx = 0x80, by = 0x80;
    // These tests keep both divisions below from dividing by zero: a deadzone of 32767 would empty
    // the range, and a centred stick has magnitude 0.
    if (dz < 32767 && m > dz && m > 0) {
        // A diagonal can exceed 32767, so the magnitude is capped. With x and y at 32767 and no
        // deadzones, each axis comes to about 23170, byte 0xDA.
        const double t = std::clamp((std::min(m, 32767.0) - dz) / (32767.0 - dz), 0.0, 1.0);
        const double scale = ((32767.0 - outer) * t + outer) / m;
        bx = psx::frontend::axis_byte(scale * x);
        by = psx::frontend::axis_byte(scale * y);
    }
    if (out_x) *out_x = bx;
    if (out_y) *out_y = by;
}

uint8_t psx_stick_axis_to_byte(int32_t axis, int32_t deadzone, int32_t anti_deadzone) {
    const double dz = std::clamp(deadzone, 0, 32767);
    const double outer = std::clamp(anti_deadzone, 0, 32767);
    const double m = std::abs(static_cast<double>(axis));
    if (dz >= 32767 || m <= dz || m <= 0) return 0x80;
    const double t = std::clamp((std::min(m, 32767.0) - dz) / (32767.0 - dz), 0.0, 1.0);
    // With both deadzones at 8000, axis 20000 gives 12000 + 8000 over 20000, a scale of 1, and so
    // byte 0xCE.
    const double scale = ((32767.0 - outer) * t + outer) / m;
    return psx::frontend::axis_byte(scale * axis);
}

} // extern "C"
