// The rewind panel's own 8 x 8 bitmap font (FONT8): the glyphs from the space to "Z", one
// byte per row, bit 0 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace psx::savestate {

constexpr int kFont8First = 0x20;
constexpr int kFont8Glyphs = 0x5A - 0x20 + 1; // 59
using Font8 = std::array<std::array<uint8_t, 8>, kFont8Glyphs>;
extern const Font8 kFont8;

} // namespace psx::savestate
