// Environment switches of the disc reader (table: disc_switches.cpp).
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_CD_SOURCE_CLOCK_TAPE": set and not empty, subchannel Q comes as the source's disc
// clock tape recorded it. Read at each use.
extern const env::Switch<bool> kCdSourceClockTape;

} // namespace psx::switches
