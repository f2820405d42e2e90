// The launcher's environment variables, one table.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::switches {

struct LauncherSwitchTable {
    LauncherSwitchTable();
    // Boot timing marks on standard error; either name switches them on.
    psx::env::Switch<bool> boot_timing;
    psx::env::Switch<bool> boot_timing_short;
    // The test-script driver: the script, a hidden window while one runs, and the trace
    // of pushed keys. Read at each use: tests set them between runs.
    psx::env::Switch<std::optional<std::string>> script;
    psx::env::Switch<bool> test_hidden;
    psx::env::Switch<bool> settings_actions_trace;
    // The window's placement and scale as if the desktop were another: "WxH" usable
    // bounds, and a content scale above 1 and at most 4.
    psx::env::Switch<std::optional<std::string>> force_usable_bounds;
    psx::env::Switch<std::optional<std::string>> force_scale;
    // Runs the file picker's self-test when the launcher opens no window.
    psx::env::Switch<bool> picker_selftest;
    // Where the pickers look for a dialog program.
    psx::env::Switch<std::optional<std::string>> program_path;
};

extern LauncherSwitchTable kLauncherSwitches;

} // namespace psx::switches
