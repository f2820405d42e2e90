// Environment switches of the platform layer.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// The video driver the player named for SDL; when set, SDL's own choice is left alone.
// Read at each use: a start-up step may set it before the video subsystem starts.
extern const psx::env::Switch<const char*> kSdlVideoDriver;

} // namespace psx::switches
