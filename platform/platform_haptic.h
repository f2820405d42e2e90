// Force-feedback devices (a steering wheel's motor) behind a gamepad: opening one, what it
// can play, and its effects. Callers go through haptic_calls(), which starts as the
// platform's own calls; tests may put stand-ins in their place.
#pragma once

#include <cstdint>

namespace psx::platform {

struct Gamepad;
struct Haptic;

enum class HapticKind : uint8_t { Constant, Spring };

// One effect as the device plays it. Constant: a force of `level` along the Cartesian
// direction (direction_x, 0, 0). Spring: saturations and coefficients on the first axis.
struct HapticEffectDesc {
    HapticKind kind = HapticKind::Constant;
    uint32_t length_ms = 0;
    int32_t direction_x = 0;
    int16_t level = 0;
    uint16_t right_saturation = 0;
    uint16_t left_saturation = 0;
    int16_t right_coefficient = 0;
    int16_t left_coefficient = 0;
};

struct HapticCalls {
    // Starts the haptic subsystem unless it runs; false when it cannot start.
    bool (*start)();
    // The device behind the gamepad's joystick; null when it has none.
    Haptic* (*open_for_gamepad)(Gamepad* pad);
    void (*close)(Haptic* haptic);
    bool (*supports)(Haptic* haptic, HapticKind kind);
    // The new effect's id (0 or more), or -1 when the device refused it.
    int (*new_effect)(Haptic* haptic, const HapticEffectDesc& effect);
    bool (*update_effect)(Haptic* haptic, int id, const HapticEffectDesc& effect);
    bool (*run_effect)(Haptic* haptic, int id, uint32_t iterations);
    void (*stop_effect)(Haptic* haptic, int id);
    void (*stop_all)(Haptic* haptic);
};

// The platform's own calls, and the ones in use.
const HapticCalls& haptic_platform_calls();
HapticCalls& haptic_calls();

} // namespace psx::platform
