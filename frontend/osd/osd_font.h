// The on-screen display's font: the printable ASCII characters 32..126 as 8x8 glyphs, one
// byte per row from the top, bit 0 the leftmost pixel.
#pragma once

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

extern const uint8_t FONT8X8[95][8];

PSX_END_DECLS
