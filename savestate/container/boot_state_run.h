// What this run expects of a state: the profile cookie, the header fields and the sections
// it requires, read from the live machine.
#pragma once

#include <cstdint>

#include "savestate/container/boot_state_walk.h"

namespace psx::boot_state {

// The profile cookie less its mod-provider part.
uint32_t cookie_without_mods();
uint32_t profile_cookie();
HeaderExpectation header_expectation(uint32_t bios_checksum, uint32_t entry_token);
RunProfile run_profile();

} // namespace psx::boot_state
