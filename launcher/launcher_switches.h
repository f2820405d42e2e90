// The launcher's environment variables, one table.
#pragma once

#include "machine/core/env_switches.h"

namespace psx::switches {

struct LauncherSwitchTable {
    LauncherSwitchTable();
    // Boot timing marks on standard error; either name switches them on.
    psx::env::Switch<bool> boot_timing;
    psx::env::Switch<bool> boot_timing_short;
};

extern LauncherSwitchTable kLauncherSwitches;

} // namespace psx::switches
