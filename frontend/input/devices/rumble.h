// The host frame's rumble and force-feedback step: the DualShock's two motors onto the
// player's gamepad (with the short lift mods may ask for) and, in the JogCon mode, the
// JogCon's motor commands onto a wheel's force-feedback device.
#pragma once

#include <cstdint>

#include "frontend/input/devices/jogcon_haptic.h"
#include "machine/exported.h"

namespace psx::platform {
struct Gamepad;
}

namespace psx::frontend {

// A mod's extra rumble (psx_mod_set_host_rumble): the small motor on, the large motor
// at least `large`, for 8 frames from `stamp`.
struct ModRumble {
    bool active = false;
    bool small_on = false;
    uint8_t large = 0;
    uint64_t stamp = 0; // host frame number of the request
};
const ModRumble& mod_rumble();
// Start-up clears the request at every session start.
void mod_rumble_reset();

// Effect word of a JogCon motor command: the constant force (signed) in the low 16 bits,
// or the spring strength in the high 16; 0 for no effect.
uint32_t jogcon_effect_word(uint8_t command, uint8_t strength, bool invert);

// What the step reads and drives; each starts as the real one (tests stand in).
struct RumbleNeighbours {
    void (*pad_rumble)(int port, uint8_t* small_motor, uint8_t* large_motor);
    int (*pad_analog)(int port);
    void (*jogcon_motor)(int port, uint8_t* command, uint8_t* strength);
    bool (*gamepad_rumble)(platform::Gamepad* pad, uint16_t low, uint16_t high, uint32_t duration_ms);
    bool (*haptic_open)(JogconHaptic* haptic, platform::Gamepad* pad);
    JogconFfbBackend (*haptic_backend)(JogconHaptic* haptic);
};
RumbleNeighbours& rumble_neighbours();

uint32_t rumble_frame_counter();
uint32_t jogcon_effect_word_sent(); // the last effect word played, 0 when none plays

// Back to process start (tests): counters, mod request, neighbours.
void rumble_reset();

} // namespace psx::frontend

PSX_BEGIN_DECLS
/* A mod's rumble on the local player's pad: the small motor on or off and the large motor's
 * strength (above 255 counts as 255), for the next 8 frames. Player 0 only: 1 accepted. */
PSX_EXPORT int psx_mod_set_host_rumble(uint32_t player, int on, uint32_t strength);
PSX_END_DECLS
