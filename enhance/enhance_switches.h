// Environment switches of the game enhancements (table: enhance_switches.cpp).
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_WS_FORCE_2D": the game counts as in gameplay without 3D evidence, on when the value
// begins with '1'. Read once, at the first hold decision that asks.
extern const env::Switch<bool> kWsForce2d;

} // namespace psx::switches
