// What a debug client (or the cold-boot switch) forces onto port 1's pad in place of the
// player's input: the pad type, the button word with its expiry, and the analog axes.
#pragma once

#include <cstdint>

namespace psx::debug {

struct InputOverrides {
    int pad_type = -1; // -1: none
    bool buttons_set = false;
    uint16_t buttons = 0xFFFF; // active low
    uint64_t expiry_frame = 0; // 0: none
    bool axes_active = false;
    uint8_t axes[4] = {0x80, 0x80, 0x80, 0x80};
};
const InputOverrides& input_overrides();
// The cold-boot override: pad type, nothing pressed for good, sticks centred.
void input_overrides_cold_boot(int pad_type);
void input_overrides_reset(); // tests

} // namespace psx::debug
