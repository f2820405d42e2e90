// Environment switches of the player's input. Read once, on first use.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// Developer input: every connected gamepad drives player 1 too. On for "1", "true",
// "yes" or "on" (trimmed, any case).
extern const psx::env::Switch<bool> kDevInput;

// Words held on the pad ports, "%x,%x"; the text as set. Read at each use: the sampler
// itself keeps the first reading for the process.
extern const psx::env::Switch<const char*> kHoldPads;

} // namespace psx::switches
