// Environment switches of the MDEC (table: mdec_switches.cpp).
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_MDEC_SOURCE_MODEL": unset or empty runs the default model (0); a reference model
// name gives its block cost; any other name is -1. Read once: the choice holds for the run.
extern const env::Switch<int> kMdecSourceModel;

} // namespace psx::switches
