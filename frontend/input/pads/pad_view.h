// A player's local pad: the gamepad's binding map, the keyboard binds and, with developer
// input, every connected gamepad, folded into one pad record; the trigger rule; and the
// mod's controller-presentation policy choosing analog or digital from what the player does.
#pragma once

#include <cstdint>

#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/mods/mod_input_records.h"
#include "frontend/input/pads/net_pad.h"

namespace psx::platform {
struct Gamepad;
}

namespace psx::frontend {

// Sources that feed one player's pad (each 0 or 1).
struct PadSources {
    uint8_t own_device = 0;
    uint8_t keyboard = 1;
    uint8_t all_gamepads = 0;
};
static_assert(sizeof(PadSources) == 3);

// A trigger axis (0..32767) as a byte, rounded to the nearest 1/255 of full travel.
uint8_t trigger_axis_byte(int32_t value);

// Keyboard binds of a player (1-based); 0xFFFF while the window lacks keyboard focus.
uint16_t pad_from_keyboard(int player_number);
// The player's active-low word from its gamepad map or keyboard binds.
uint16_t pad_buttons_for(const PlayerInput& input, int player_number, bool analog);
// Whether any D-pad bit of the player's map is held (stick axes do not count).
bool controller_mapped_dpad_active(const PlayerInput& input, const platform::Gamepad* gamepad, int32_t deadzone);
// The mode (1 analog, 2 digital) the installed policy picks; `mode` without a policy or
// when its answer is neither.
int controller_policy_resolve_mode(int player, int player_number, int mode, const PadSources& sources,
                                   const PlayerInput& input, uint16_t buttons, const uint8_t sticks[4]);
// The local pad of a player index (only 0 has one); 0 when the player has no view.
int capture_pad_slot_view(int player, PsxNetPad* pad, bool neutral, bool host_view);

} // namespace psx::frontend
