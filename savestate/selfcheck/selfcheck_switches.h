// Environment switches of the state digests and the determinism self-check (table:
// selfcheck_switches.cpp). Numbers are unsigned decimal; a value that is not one reads as
// unset, and each setting is brought inside its bounds.
#pragma once

#include <cstdint>

#include "machine/core/env_switches.h"

namespace psx::switches {

// "PSX_RB_SPU_DIG_REGS_ONLY": exactly "1" leaves SPU RAM out of the SPU and aux digests.
extern const env::Switch<bool> kRbSpuDigRegsOnly;

// "PSX_RB_SELFCHECK": on when set, not empty and not starting with '0'.
extern const env::Switch<bool> kRbSelfcheck;
// "PSX_RB_SELFCHECK_INTERVAL": frames between windows, 600 by default, 120 .. 1,000,000.
extern const env::Switch<uint32_t> kRbSelfcheckInterval;
// "PSX_RB_SELFCHECK_SPAN": frames per window, 32 by default; below 5 gives 4, at most 120.
extern const env::Switch<uint32_t> kRbSelfcheckSpan;
// "PSX_RB_SELFCHECK_FAULT": a non-zero number corrupts one digest of replay 1.
extern const env::Switch<bool> kRbSelfcheckFault;
// "PSX_RB_SELFCHECK_PRIME": priming passes, 1 by default, at most 4.
extern const env::Switch<uint32_t> kRbSelfcheckPrime;
// "PSX_RB_SELFCHECK_MASH": a non-zero number replaces pad input with seeded presses.
extern const env::Switch<bool> kRbSelfcheckMash;
// "PSX_RB_SELFCHECK_MASH_RATE": percent of decisions that press, 75 by default, 1 .. 100.
extern const env::Switch<uint32_t> kRbSelfcheckMashRate;
// "PSX_RB_SELFCHECK_MASH_SEED": the masher's start value, 12648430 by default, at least 1.
extern const env::Switch<uint32_t> kRbSelfcheckMashSeed;

} // namespace psx::switches
