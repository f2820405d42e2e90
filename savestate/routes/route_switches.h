// Environment switches of input routes and of the state identity digests (table:
// route_switches.cpp). Each is read at each use: a route is admitted once, and the digests
// must see the environment as it is when they are taken.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "machine/core/env_switches.h"

namespace psx::switches {

using OptionalText = env::Switch<std::optional<std::string>>;

extern const OptionalText kRouteFile;            // PSX_INPUT_ROUTE_FILE
extern const OptionalText kRouteModeModel;       // PSX_INPUT_ROUTE_MODE_MODEL
extern const OptionalText kRouteAxisModel;       // PSX_INPUT_ROUTE_AXIS_MODEL
extern const env::Switch<bool> kRouteExitAfterMarkers; // PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS, exactly "1"
extern const env::Switch<bool> kRouteFullAudit;        // PSX_INPUT_ROUTE_FULL_AUDIT, exactly "1"
extern const OptionalText kRouteCaptureDir;      // PSX_INPUT_ROUTE_CAPTURE_DIR
extern const OptionalText kRoutePort2;           // PSX_INPUT_ROUTE_PORT2

// The capture observer's settings, checked by its start.
extern const OptionalText kRouteCaptureEvery;    // PSX_INPUT_ROUTE_CAPTURE_EVERY, 1..10,000
extern const OptionalText kRouteNeutralTail;     // PSX_INPUT_ROUTE_NEUTRAL_TAIL, 0..60,000
extern const OptionalText kSourceTerminalReturn; // PSX_SOURCE_TERMINAL_RETURN, unset or "1"
extern const OptionalText kRouteWatchU16;        // PSX_INPUT_ROUTE_WATCH_U16
extern const OptionalText kRouteCard1Sha256;     // PSX_INPUT_ROUTE_CARD1_SHA256
extern const OptionalText kRouteCard2Sha256;     // PSX_INPUT_ROUTE_CARD2_SHA256
extern const env::Switch<bool> kRouteCpuState;   // PSX_INPUT_ROUTE_CPU_STATE, exactly "1"
extern const env::Switch<bool> kRouteVideoState; // PSX_INPUT_ROUTE_VIDEO_STATE, exactly "1"
extern const env::Switch<bool> kRouteTrace;      // PSX_INPUT_ROUTE_TRACE, exactly "1"

// The capture switches of the diagnostic product, in the order they are refused; each is
// true when a release product refuses the capture: the first two set at all, the others set
// to anything but "0".
const std::vector<const env::Switch<bool>*>& diagnostic_capture_switches();

// The state identity digests' inputs.
extern const OptionalText kLegacyClockPath;      // PSX_TAS_RESUME_LEGACY_CLOCK_PATH
extern const OptionalText kLegacyClockSha256;    // PSX_TAS_RESUME_LEGACY_CLOCK_SHA256
extern const OptionalText kClockTape;            // PSX_CD_SOURCE_CLOCK_TAPE
extern const OptionalText kSpuKeyoffFrom;        // PSX_TAS_RESUME_SPU_KEYOFF_FROM
extern const OptionalText kSpuKeyoffModel;       // PSX_SPU_KEYOFF_MODEL
extern const OptionalText kTasCompatibleBuild;   // PSX_TAS_RESUME_COMPATIBLE_BUILD
extern const OptionalText kTasResumeState;       // PSX_TAS_RESUME_STATE

// The whole process environment, entry by entry in its own order (NAME=VALUE texts).
std::vector<std::string> environment_entries();

} // namespace psx::switches
