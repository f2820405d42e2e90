// The 8-byte pad record that replays, input routes, netplay and mods exchange.
#pragma once

#include <cstddef>
#include <cstdint>

struct PsxNetPad {
    uint16_t buttons; // active low; 0xFFFF nothing held
    uint8_t lx;       // neGcon: twist
    uint8_t ly;       // neGcon: L
    uint8_t rx;       // neGcon: I
    uint8_t ry;       // neGcon: II
    uint8_t type;     // 0 digital, 1 analog, 2 JogCon, 3 neGcon
    uint8_t valid;    // 1 for a connected pad from a live source
};
static_assert(sizeof(PsxNetPad) == 8);
static_assert(offsetof(PsxNetPad, lx) == 2 && offsetof(PsxNetPad, type) == 6 && offsetof(PsxNetPad, valid) == 7);

namespace psx::frontend {

inline constexpr uint8_t kNetPadDigital = 0;
inline constexpr uint8_t kNetPadAnalog = 1;
inline constexpr uint8_t kNetPadJogcon = 2;
inline constexpr uint8_t kNetPadNegcon = 3;

// Nothing held, sticks centred; the type and valid flag as given.
inline void net_pad_neutral(PsxNetPad& pad, uint8_t type, uint8_t valid) {
    pad = PsxNetPad{0xFFFF, 0x80, 0x80, 0x80, 0x80, type, valid};
}

} // namespace psx::frontend
