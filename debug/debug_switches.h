// The debug tools' environment switches.
#pragma once

#include <cstdint>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// PSX_GCP_PERIOD: guest cycles between two samples of the guest cycle profile, with the
// base its prefix gives (0x hexadecimal, 0 octal); 4,096 when unset or empty, 0 stops
// sampling, and so does a value that is no number (kept as text for the message). Read at
// each install.
struct GuestCyclePeriod {
    uint32_t period = 0;
    bool number = true;
    std::string text;
};
extern const env::Switch<GuestCyclePeriod> kGuestCycleProfilePeriod;

// PSX_PRESENT_IMAGE_RING: unset, empty or any value not beginning with '0' keeps the
// present image ring on; read once.
extern const env::Switch<bool> kPresentImageRing;

} // namespace psx::switches
