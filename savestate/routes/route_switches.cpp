/*
 * Ties each environment variable of route playback, capture and resume to a parser, as constants
 * that other code queries with get(). Several variables appear twice: a public constant gives the
 * value, while a private one only answers whether the variable asks for anything. The private ones
 * leave through diagnostic_capture_switches, as pointers in one list. environment_entries goes
 * round the switches and copies the raw environment.
 */
#include "savestate/routes/route_switches.h"

#include <unistd.h>

#include <cstring>

// POSIX leaves this declaration to the program, and it must stay outside the namespace to name the
// C library's variable.
extern char** environ;

namespace psx::switches {

using env::ReadAt;

// A text switch may hold no value or an empty one, and users have to test for both, as
// open_receipts does with the capture directory.
const OptionalText kRouteFile{"PSX_INPUT_ROUTE_FILE", env::optional_text, ReadAt::EachUse};
const OptionalText kRouteModeModel{"PSX_INPUT_ROUTE_MODE_MODEL", env::optional_text, ReadAt::EachUse};
const OptionalText kRouteAxisModel{"PSX_INPUT_ROUTE_AXIS_MODEL", env::optional_text, ReadAt::EachUse};
const env::Switch<bool> kRouteExitAfterMarkers{"PSX_INPUT_ROUTE_EXIT_AFTER_MARKERS", env::equals_one,
                                               ReadAt::EachUse};
const env::Switch<bool> kRouteFullAudit{"PSX_INPUT_ROUTE_FULL_AUDIT", env::equals_one, ReadAt::EachUse};
const OptionalText kRouteCaptureDir{"PSX_INPUT_ROUTE_CAPTURE_DIR", env::optional_text, ReadAt::EachUse};
const OptionalText kRoutePort2{"PSX_INPUT_ROUTE_PORT2", env::optional_text, ReadAt::EachUse};

// Kept as text even where a number or a list is meant, so the code that uses it must parse it and
// deal with bad input.
const OptionalText kRouteCaptureEvery{"PSX_INPUT_ROUTE_CAPTURE_EVERY", env::optional_text, ReadAt::EachUse};
const OptionalText kRouteNeutralTail{"PSX_INPUT_ROUTE_NEUTRAL_TAIL", env::optional_text, ReadAt::EachUse};
const OptionalText kSourceTerminalReturn{"PSX_SOURCE_TERMINAL_RETURN", env::optional_text, ReadAt::EachUse};
const OptionalText kRouteWatchU16{"PSX_INPUT_ROUTE_WATCH_U16", env::optional_text, ReadAt::EachUse};
const OptionalText kRouteCard1Sha256{"PSX_INPUT_ROUTE_CARD1_SHA256", env::optional_text, ReadAt::EachUse};
const OptionalText kRouteCard2Sha256{"PSX_INPUT_ROUTE_CARD2_SHA256", env::optional_text, ReadAt::EachUse};
const env::Switch<bool> kRouteCpuState{"PSX_INPUT_ROUTE_CPU_STATE", env::equals_one, ReadAt::EachUse};
const env::Switch<bool> kRouteVideoState{"PSX_INPUT_ROUTE_VIDEO_STATE", env::equals_one, ReadAt::EachUse};
const env::Switch<bool> kRouteTrace{"PSX_INPUT_ROUTE_TRACE", env::equals_one, ReadAt::EachUse};

namespace {
// Unset and exactly "0" give false. The comparison is by text, not by number, so "2" and even "00"
// give true.
bool set_not_zero(const char* t) { return t && std::strcmp(t, "0") != 0; }

// Shares its variable name with kRouteWatchU16 above, so a renamed variable must be changed in
// both places or the two will disagree.
const env::Switch<bool> kRefuseWatchU16{"PSX_INPUT_ROUTE_WATCH_U16", env::set_at_all, ReadAt::EachUse};
const env::Switch<bool> kRefuseCard1Sha256{"PSX_INPUT_ROUTE_CARD1_SHA256", env::set_at_all, ReadAt::EachUse};
const env::Switch<bool> kRefuseNeutralTail{"PSX_INPUT_ROUTE_NEUTRAL_TAIL", set_not_zero, ReadAt::EachUse};
const env::Switch<bool> kRefuseCpuState{"PSX_INPUT_ROUTE_CPU_STATE", set_not_zero, ReadAt::EachUse};
const env::Switch<bool> kRefuseVideoState{"PSX_INPUT_ROUTE_VIDEO_STATE", set_not_zero, ReadAt::EachUse};
const env::Switch<bool> kRefuseTrace{"PSX_INPUT_ROUTE_TRACE", set_not_zero, ReadAt::EachUse};
} // namespace

// The list is built at the first call and lives until exit, as do the constants it points to, so
// callers may keep the reference. A new private switch has no effect until it is added here.
const std::vector<const env::Switch<bool>*>& diagnostic_capture_switches() {
    static const std::vector<const env::Switch<bool>*> list{
        &kRefuseWatchU16, &kRefuseCard1Sha256, &kRefuseNeutralTail, &kRefuseCpuState, &kRefuseVideoState, &kRefuseTrace,
    };
    return list;
}

const OptionalText kLegacyClockPath{"PSX_TAS_RESUME_LEGACY_CLOCK_PATH", env::optional_text, ReadAt::EachUse};
const OptionalText kLegacyClockSha256{"PSX_TAS_RESUME_LEGACY_CLOCK_SHA256", env::optional_text, ReadAt::EachUse};
const OptionalText kClockTape{"PSX_CD_SOURCE_CLOCK_TAPE", env::optional_text, ReadAt::EachUse};
const OptionalText kSpuKeyoffFrom{"PSX_TAS_RESUME_SPU_KEYOFF_FROM", env::optional_text, ReadAt::EachUse};
const OptionalText kSpuKeyoffModel{"PSX_SPU_KEYOFF_MODEL", env::optional_text, ReadAt::EachUse};
const OptionalText kTasCompatibleBuild{"PSX_TAS_RESUME_COMPATIBLE_BUILD", env::optional_text, ReadAt::EachUse};
const OptionalText kTasResumeState{"PSX_TAS_RESUME_STATE", env::optional_text, ReadAt::EachUse};

// Returns whole "NAME=value" entries as copies, so later changes to the environment do not touch
// them. A null environ gives an empty list.
std::vector<std::string> environment_entries() {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
    return out;
}

} // namespace psx::switches
