// A JogCon wheel's force feedback on the host: the force-feedback device behind the
// player's gamepad (a wheel's motor) with a constant-force and a spring effect, and the
// backend record the host frame plays the JogCon's force requests through.
#pragma once

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS
// One force request: a signed constant force and a spring strength; 0 stops that effect.
typedef struct PsxJogconFfb {
    int16_t constant_force;
    uint16_t spring_strength;
} PsxJogconFfb;
PSX_END_DECLS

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
    void* context = nullptr; // the JogconHaptic
    // Plays the request for `duration_ms`; nothing without an open device.
    void (*play)(void* context, const PsxJogconFfb* request, uint32_t duration_ms) = nullptr;
    // Stops every effect of an open device.
    void (*stop)(void* context) = nullptr;
};

// Opens the force-feedback device behind the gamepad with whichever of the two effects it
// can play. True when at least one exists; otherwise the device is closed again. The
// handle is marked closed first (an open device is closed).
bool psx_jogcon_haptic_open(JogconHaptic* haptic, platform::Gamepad* pad);
// Stops every effect, closes the device and marks the handle closed; null is allowed.
void psx_jogcon_haptic_close(JogconHaptic* haptic);
JogconFfbBackend psx_jogcon_haptic_backend(JogconHaptic* haptic);

} // namespace psx::frontend
