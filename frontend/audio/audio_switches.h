// The audio output's environment variables, one table. Read once, on first use.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// Set, non-empty and not starting with the digit 0: the emulator thread queues frames
// straight into the stream instead of feeding the resampling buffer.
extern const psx::env::Switch<bool> kAudioLegacy;

} // namespace psx::switches
