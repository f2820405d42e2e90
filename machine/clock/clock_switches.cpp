/*
 * Defines the clock's environment switches, each pairing a variable name with the parser that
 * turns its text into a value.
 */
#include "machine/clock/clock_switches.h"

#include <cstdlib>

namespace psx::switches {
namespace {

// Only the first character counts: "1" and "10" give true, "0" and an empty text false.
std::optional<bool> batch_override(const char* t) {
    if (!t) return std::nullopt;
    return t[0] == '1';
}

std::optional<int> divisor_override(const char* t) {
    if (!t) return std::nullopt;
    // Text that is no number reads as 0, which the configure call ignores.
    return std::atoi(t);
}

} // namespace

const env::Switch<bool> kEventStepConservative{"PSX_EVENT_STEP_CONSERVATIVE", env::starts_with_one,
                                               env::ReadAt::EachUse};
const env::Switch<std::optional<bool>> kGcsBatch{"PSX_GCS_BATCH", batch_override, env::ReadAt::EachUse};
const env::Switch<std::optional<int>> kGuestCycleScale{"PSX_GUEST_CYCLE_SCALE", divisor_override, env::ReadAt::EachUse};
const env::Switch<bool> kDeviceServiceVerify{"PSX_DEVICE_SERVICE_VERIFY", env::starts_with_one};
const env::Switch<bool> kDeviceServiceKeepNone{"PSX_DEVICE_SERVICE_KEEP_NONE", env::starts_with_one};

} // namespace psx::switches
