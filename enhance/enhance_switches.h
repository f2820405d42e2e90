// Environment switches of the game enhancements (table: enhance_switches.cpp).
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_WS_FORCE_2D": the game counts as in gameplay without 3D evidence, on when the value
// begins with '1'. Read once, at the first hold decision that asks.
extern const env::Switch<bool> kWsForce2d;

// Text translation, read at each use. "PSX_LANG": when not empty, the language whose tables
// load, over the one the caller names; "PSX_XLATE_CAPTURE": at start-up, '1' first turns
// capture on and '0' off.
extern const env::Switch<std::optional<std::string>> kXlateLang;
extern const env::Switch<std::optional<std::string>> kXlateCapture;
// "PSX_XLATE_ALLOW_NUL", "PSX_XLATE_LE": on when the value begins with '1'; read once.
extern const env::Switch<bool> kXlateAllowNul;
extern const env::Switch<bool> kXlateLittleEndian;

} // namespace psx::switches
