// Pad input as the host frame hands it to the serial port, and the flags that decide
// whether the player's live input reaches the game.
#pragma once

#include <cstdint>

#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/pads/input_guard.h"
#include "frontend/input/mods/mod_controller_sources.h"
#include "frontend/input/pads/pad_ext.h"
#include "frontend/input/pads/pad_sampling.h"
#include "frontend/input/pads/pad_sampling_pointer.h"
#include "platform/platform.h"
#include "machine/exported.h"

namespace psx::platform {
struct Gamepad;
}

PSX_BEGIN_DECLS
/* One stick's SDL axis values to the pad's two bytes (0x80 centred) through a radial
 * deadzone; past it the magnitude is rescaled from the deadzone..32767 onto
 * anti_deadzone..32767 (both clamped to 0..32767). */
PSX_EXPORT void psx_stick_to_dualshock(int32_t x, int32_t y, int32_t deadzone, int32_t anti_deadzone, uint8_t* out_x,
                                       uint8_t* out_y);
/* The same on one axis alone. */
PSX_EXPORT uint8_t psx_stick_axis_to_byte(int32_t axis, int32_t deadzone, int32_t anti_deadzone);
PSX_END_DECLS

namespace psx::frontend {

// Whether one binding source is held on the gamepad; axis halves count past the deadzone.
bool binding_source_active(const platform::Gamepad* pad, const BindingSource& source, int32_t deadzone);
// The active-low button word a binding map gives on a gamepad (0xFFFF without one). In
// analog mode stick axes press no buttons; in digital mode the left stick also presses
// the D-pad. A deadzone below 1 means input.ini's. Buttons whose bit is set in `ignored`
// (below 32) count as released.
uint16_t controller_pad_buttons(const ButtonMap& map, const platform::Gamepad* pad, bool analog, int32_t deadzone,
                                uint32_t ignored);

// The frame steps into the serial port: pad_sampling.h.
// Player 1's live pad as the replay recorder takes it; false without an input device.
struct LivePad {
    uint16_t buttons = 0xFFFF; // active low
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
};
bool pad_ext_resolve(LivePad* out);
// The ten host callbacks the frame's pad resolution works on.
PadExtOps pad_ext_host_ops();
// Local mouse: whether it reads the window this frame, and the relative mode it needs.
void psx_local_mouse_begin(platform::Window* window, bool live);
void psx_local_mouse_reset();
// Lets the local mouse add to the pad's right stick.
void psx_local_mouse_pad(bool valid, bool analog, uint16_t buttons, uint8_t* rx, uint8_t* ry);
// A new session forgets the mouse policy a mod installed.
void psx_local_mouse_clear();

} // namespace psx::frontend
