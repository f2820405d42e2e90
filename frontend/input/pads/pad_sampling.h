// Each frame's step from the player's host input to port 1 of the serial port: replays and
// forced words first, then the pad the mod source, local devices and pad transform resolve
// to, or the neGcon, PS1 mouse or GunCon; the fixed words of PSX_HOLD_PADS; the 8-byte pad
// record's path into the port; and the live digital/analog toggle.
#pragma once

#include <cstdint>

#include "frontend/input/pads/net_pad.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS
/* Port 0 only; a null record changes nothing. Buttons and sticks (a neGcon's twist and
 * I, II, L); the pad type stays. */
PSX_EXPORT void psx_pad_update_input(int port, const PsxNetPad* pad);
/* The same, then the record's type is requested from the port (4 and above: digital). */
PSX_EXPORT void psx_pad_apply_to_sio(int port, const PsxNetPad* pad);
/* A record from a peer made safe: valid, a known type, sticks near the centre centred. */
PSX_EXPORT void psx_netplay_normalize_pad(PsxNetPad* pad);
PSX_END_DECLS

namespace psx::frontend {

// The frame steps; `override_word` is the word the replay or route step forces this frame,
// negative for none.
void sample_pad_into_sio(int32_t override_word);
void sample_headless_pad_into_sio(int32_t override_word);
// A fixed button word on the ports, with the mode player 1 (or a mod's policy) asks for.
void apply_input_override_to_sio(uint16_t word);
// PSX_HOLD_PADS after either step; returns the frame's input stamp (performance counter).
uint64_t env_pad_hold_apply();
// The AnalogMode hotkey and the gamepad's Misc button.
void toggle_live_pad_mode();

// The neGcon on port 1 from player 1's device.
void sample_negcon();

// The replay and the self-check's masher as the steps meet them; each starts as the real
// one (this build plays no replays, so tests stand in for one).
struct PadSamplingNeighbours {
    int (*replay_owns_p1)();
    int32_t (*replay_pad)();     // negative: none yet
    uint32_t (*replay_sticks)(); // four bytes, the first in the low byte
    int (*mash_override)(uint16_t* word);
};
PadSamplingNeighbours& pad_sampling_neighbours();

// Back to process start (tests): the PSX_HOLD_PADS latch, the pointer state, neighbours.
void pad_sampling_reset();

} // namespace psx::frontend
