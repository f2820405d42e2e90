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
