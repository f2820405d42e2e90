// A JogCon wheel's force feedback on the host: the force-feedback device behind the
// player's gamepad (a wheel's motor) with a constant-force and a spring effect, and the
// backend record the force-feedback step plays its effect words through.
#pragma once

#include <cstdint>

namespace psx::platform {
struct Gamepad;
struct Haptic;
} // namespace psx::platform

namespace psx::frontend {

struct JogconHaptic {
    platform::Haptic* device = nullptr; // null when none is open
    int32_t constant_effect = -1;       // effect ids, -1 when not created
    int32_t spring_effect = -1;
};

struct JogconFfbBackend {
    void* context = nullptr;
    // effect word: constant force in the low 16 bits, spring strength in the high 16.
    void (*play)(void* context, uint32_t effect_word, uint32_t duration_ms) = nullptr;
    void (*stop)(void* context) = nullptr;
};

// True when a force-feedback device was opened for the gamepad (with either effect or
// none); an open device is closed first.
bool psx_jogcon_haptic_open(JogconHaptic* haptic, platform::Gamepad* pad);
// Stops every effect, closes the device and marks the handle closed; null is allowed.
void psx_jogcon_haptic_close(JogconHaptic* haptic);
JogconFfbBackend psx_jogcon_haptic_backend(JogconHaptic* haptic);

} // namespace psx::frontend
