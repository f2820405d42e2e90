/*
 * Defines the shared switch table and gives the two boot-timing switches their environment
 * variable names.
 */
#include "launcher/launcher_switches.h"

namespace psx::switches {

LauncherSwitchTable::LauncherSwitchTable()
    : boot_timing{"PSX_LAUNCHER_BOOT_TIMING", psx::env::set_nonempty_not_zero},
      boot_timing_short{"VAV_BOOT_TIMING", psx::env::set_nonempty_not_zero} {}

LauncherSwitchTable kLauncherSwitches;

} // namespace psx::switches
