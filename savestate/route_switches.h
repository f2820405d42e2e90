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

// The capture switches of the diagnostic product, in the order they are refused: the first
// two set at all, the others set to anything but "0".
struct DiagnosticCaptureSwitch {
    const char* name;
    bool refused_when_set_at_all;
};
const std::vector<DiagnosticCaptureSwitch>& diagnostic_capture_switches();
// The text of a variable named by a table above; null when unset.
const char* route_switch_text(const char* name);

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
