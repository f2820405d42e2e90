// The HD asset subsystem's environment switches.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

// Root of the Beetle-style texture pack when the caller names none; read at each open so a
// reload sees a changed value.
extern const env::Switch<std::optional<std::string>> kHdTextureRoot;

} // namespace psx::switches

namespace psx::switches {

// Folder of the HD movie set; "0" turns movie frame replacement off. Read at each start of the
// feature, so a shutdown followed by a lookup sees a changed value.
extern const env::Switch<std::optional<std::string>> kFmvHdDir;
// Exactly "1" accepts movie indexes of the older format.
extern const env::Switch<bool> kFmvHdLegacy;

} // namespace psx::switches
