// The preparation worker's environment switches; each is read when the worker runs.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// Set and non-empty: the value; otherwise nullopt.
extern const env::Switch<std::optional<std::string>> kOverlayCaptures;    // PSX_OVERLAY_CAPTURES
extern const env::Switch<std::optional<std::string>> kOverlayCaptureRoot; // PSX_OVERLAY_CAPTURE_ROOT
extern const env::Switch<std::optional<std::string>> kAutocompileCommand; // PSX_OVERLAY_AUTOCOMPILE_CMD
extern const env::Switch<std::optional<std::string>> kAutocompileCwd;     // PSX_OVERLAY_AUTOCOMPILE_CWD
extern const env::Switch<bool> kAutocompileOff;                           // PSX_OVERLAY_AUTOCOMPILE_OFF
extern const env::Switch<bool> kAllowStaleToolchain;                      // PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN

} // namespace psx::switches
