// Environment switches of the debug route preload and the two diagnostics that ride on it
// (table: input_route_switches.cpp). Each is read at each use: a preload happens once, and
// tests change them between preloads.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

using RouteText = env::Switch<std::optional<std::string>>;

extern const RouteText kRoutePadAckModel;     // PSX_INPUT_ROUTE_PAD_ACK_MODEL
extern const RouteText kUpdateClock;          // PSX_INPUT_UPDATE_CLOCK, twelve numbers
extern const RouteText kUpdateContexts;       // PSX_INPUT_UPDATE_CONTEXTS, a path
extern const RouteText kUpdateProtectedMask;  // PSX_INPUT_UPDATE_PROTECTED_RAW_MASK
extern const RouteText kUpdatePredictor;      // PSX_INPUT_UPDATE_PREDICTOR
extern const RouteText kUpdateRefreshGuard;   // PSX_INPUT_UPDATE_REFRESH_GUARD
extern const RouteText kUpdateDecisions;      // PSX_INPUT_UPDATE_DECISIONS, a path
extern const RouteText kHistogramRange;       // PSX_INPUT_HISTOGRAM_RANGE, "first,last"
extern const RouteText kHistogramSites;       // PSX_INPUT_HISTOGRAM_SITES

} // namespace psx::switches
