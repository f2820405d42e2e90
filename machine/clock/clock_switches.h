// Environment switches of the guest clock (table: clock_switches.cpp).
#pragma once

#include <optional>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_EVENT_STEP_CONSERVATIVE": "1..." steps the devices one cycle at a time. Read by
// each psx_event_step_conservative_env_init.
extern const env::Switch<bool> kEventStepConservative;
// "PSX_GCS_BATCH": overrides the configured batching of scaled charges ("1..." on, any
// other value off); unset keeps the configuration. Read by each configure call.
extern const env::Switch<std::optional<bool>> kGcsBatch;
// "PSX_GUEST_CYCLE_SCALE": overrides the configured divisor when it reads as 1 or more.
// Read by each configure call.
extern const env::Switch<std::optional<int>> kGuestCycleScale;
// "PSX_DEVICE_SERVICE_VERIFY": "1..." asks every device again whenever the service would
// reuse the nearest event it found at the same cycle, and stops on a difference.
extern const env::Switch<bool> kDeviceServiceVerify;
// "PSX_DEVICE_SERVICE_KEEP_NONE": "1..." has no register access keep the nearest event,
// and a write marked as keeping events make the next charge service: the slow reference
// for the marked accesses. Read at first use.
extern const env::Switch<bool> kDeviceServiceKeepNone;

} // namespace psx::switches
