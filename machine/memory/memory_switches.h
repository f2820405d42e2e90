// Environment switches of the memory bus, dirty pages and the instruction cache
// (table: memory_switches.cpp).
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_KILN_CARD_EVCB_PROTECT": "1..." drops the relocated kernel's card event-block store.
extern const env::Switch<bool> kEvcbProtect;
// "PSX_FORCE_INTERP", "PSX_SHELLWIN_INTERP": set, non-empty and not "0..." send code to the
// interpreter (everywhere / in the shell window).
extern const env::Switch<bool> kForceInterp;
extern const env::Switch<bool> kShellwinInterp;
// Kernel bless, read each time the bless is resolved for a boot:
// "PSX_KERNEL_BLESS" on unless "0..."; "PSX_KERNEL_PATCH_RANGES" on unless "0...";
// "PSX_KERNEL_BLESS_SOURCE_DIAG" and "PSX_KERNEL_BLESS_PARANOID" on with "1...".
extern const env::Switch<bool> kKernelBless;
extern const env::Switch<bool> kKernelPatchRanges;
extern const env::Switch<bool> kKernelBlessSourceDiag;
extern const env::Switch<bool> kKernelBlessParanoid;
// "PSX_ICACHE": the instruction cache model, on unless "0...".
extern const env::Switch<bool> kIcache;

} // namespace psx::switches
