// Environment switches of save states and rewind (table: savestate_switches.cpp).
#pragma once

#include <optional>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_REWIND": set and not empty, it decides whether rewind is on (off when its first
// character is '0'); unset or empty leaves it to the player's setting.
extern const env::Switch<std::optional<bool>> kRewind;
// "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL", "PSX_REWIND_DEPTH": the number as
// std::atoi reads it, or nullopt when unset or empty. Rewind clamps and snaps them.
extern const env::Switch<std::optional<int>> kRewindInterval;
extern const env::Switch<std::optional<int>> kRewindFmvInterval;
extern const env::Switch<std::optional<int>> kRewindDepth;

} // namespace psx::switches
