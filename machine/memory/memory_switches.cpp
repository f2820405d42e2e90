/*
 * Ties each variable name to the parser that turns its text into a bool. The parser also settles
 * the result for an unset variable, so exchanging one for another can flip a default.
 */
#include "machine/memory/memory_switches.h"

namespace psx::switches {

using env::ReadAt;

const env::Switch<bool> kEvcbProtect{"PSX_KILN_CARD_EVCB_PROTECT", env::starts_with_one};
const env::Switch<bool> kForceInterp{"PSX_FORCE_INTERP", env::set_nonempty_not_zero};
const env::Switch<bool> kShellwinInterp{"PSX_SHELLWIN_INTERP", env::set_nonempty_not_zero};
// The four bless switches use EachUse, so a changed environment counts at the next read.
const env::Switch<bool> kKernelBless{"PSX_KERNEL_BLESS", env::unless_starts_with_zero, ReadAt::EachUse};
const env::Switch<bool> kKernelPatchRanges{"PSX_KERNEL_PATCH_RANGES", env::unless_starts_with_zero, ReadAt::EachUse};
const env::Switch<bool> kKernelBlessSourceDiag{"PSX_KERNEL_BLESS_SOURCE_DIAG", env::starts_with_one, ReadAt::EachUse};
const env::Switch<bool> kKernelBlessParanoid{"PSX_KERNEL_BLESS_PARANOID", env::starts_with_one, ReadAt::EachUse};
const env::Switch<bool> kIcache{"PSX_ICACHE", env::unless_starts_with_zero};

} // namespace psx::switches
