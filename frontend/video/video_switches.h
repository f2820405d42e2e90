// The video settings' environment variables, one table. Read once, on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// Resolution word; 0 when unset or rejected.
extern const psx::env::Switch<int32_t> kInternalResolution;
// Supersample word in thousandths; 0 when unset or rejected.
extern const psx::env::Switch<uint32_t> kSupersample;
// Dynamic resolution wish: -1 unset (no opinion), 1 on, 0 off ("0" or empty).
extern const psx::env::Switch<int> kDynres;
// Floor as a resolution code; nullopt when unset or rejected.
extern const psx::env::Switch<std::optional<int32_t>> kDynresMin;
// A fixed level (positive integer); 0 when unset or anything else.
extern const psx::env::Switch<int> kDynresForce;
// Path of the decision trace; empty opens nothing.
extern const psx::env::Switch<std::optional<std::string>> kDynresTrace;
// Refresh of exclusive fullscreen in Hz; 0 (keep the desktop rate) unless a number 30..1000.
extern const psx::env::Switch<double> kExclusiveRefreshHz;

} // namespace psx::switches
