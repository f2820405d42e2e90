// A JogCon wheel's force feedback on the host: the haptic device behind the player's
// gamepad and its two effects. So far no haptic device is ever opened; the handle and
// backend record are the shape the force-feedback step and the player's devices use.
#pragma once

#include <cstdint>

namespace psx::platform {
struct Gamepad;
}

namespace psx::frontend {

struct JogconHaptic {
    void* device = nullptr;       // the platform's haptic device; null when none is open
    int32_t constant_effect = -1; // effect ids, -1 when not created
    int32_t spring_effect = -1;
};

struct JogconFfbBackend {
    void* context = nullptr;
    // effect word: constant force in the low 16 bits, spring strength in the high 16.
    void (*play)(void* context, uint32_t effect_word, uint32_t duration_ms) = nullptr;
    void (*stop)(void* context) = nullptr;
};

// True when a haptic device was opened for the gamepad.
bool psx_jogcon_haptic_open(JogconHaptic* haptic, platform::Gamepad* pad);
// Stops every effect, closes the device and marks the handle closed; null is allowed.
void psx_jogcon_haptic_close(JogconHaptic* haptic);
JogconFfbBackend psx_jogcon_haptic_backend(JogconHaptic* haptic);

} // namespace psx::frontend
